// Taking property replies apart as Xlib's readers do.
#include "wm/PropertyReply.h"

#include <cstdlib>
#include <cstring>

namespace Rondure {
namespace WindowManager {

PropertyReply::PropertyReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie,
                             Atom type, int format)
    : reply(xcb_get_property_reply(connection, cookie, nullptr)) {
    // A property that is not set still gets a reply, with type None, so ok is false while
    // answered() stays true.
    ok = reply && reply->type == type && reply->format == format;
}

PropertyReply::~PropertyReply() {
    free(reply);
}

std::string textOf(const PropertyReply &reply) {
    // The value need not end in a zero byte, so the search for one is bounded by its length.
    return std::string(reply.text(), strnlen(reply.text(), reply.length()));
}

std::string utf8TextOf(const PropertyReply &reply) {
    return utf8Text(reply.text(), size_t(reply.length()));
}

void readClassHint(const PropertyReply &reply, WindowDetails &details) {
    std::string data(reply.text(), reply.length());
    const char *start = data.c_str();
    long nameLength = long(strlen(start));
    details.instance.assign(start, nameLength);
    // No zero byte was found. Stepping back makes the class start on the string's own terminator:
    // a value of 5 bytes gives 5, then 4, and start + 5 reads as an empty class.
    if (nameLength == long(reply.items()))
        --nameLength;
    details.windowClass = start + nameLength + 1;
    details.hasClassHint = true;
}

bool skipsSwitchers(const PropertyReply &states, Atom skipTaskbar, Atom skipPager) {
    for (uint32_t k = 0; states.ok && k < states.items(); ++k)
        if (states.words()[k] == skipTaskbar || states.words()[k] == skipPager)
            return true;
    return false;
}

void readGeometry(const xcb_get_window_attributes_reply_t *attributes,
                  const xcb_get_geometry_reply_t *geometry, WindowDetails &details) {
    // With either reply missing, details keep their former values, so the caller clears them
    // first.
    if (!attributes || !geometry)
        return;
    details.hasAttributes = true;
    details.x = geometry->x;
    details.y = geometry->y;
    details.width = geometry->width;
    details.height = geometry->height;
    details.mapState = attributes->map_state;
}

}  // namespace WindowManager
}  // namespace Rondure
