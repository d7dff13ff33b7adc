// Taking property replies apart as Xlib's readers do.
#include "wm/PropertyReply.h"

#include <cstdlib>
#include <cstring>

namespace Rondure {
namespace WindowManager {

PropertyReply::PropertyReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie,
                             Atom type, int format)
    : reply(xcb_get_property_reply(connection, cookie, nullptr)) {
    ok = reply && reply->type == type && reply->format == format;
}

PropertyReply::~PropertyReply() {
    free(reply);
}

std::string textOf(const PropertyReply &reply) {
    return std::string(reply.text(), strnlen(reply.text(), reply.length()));
}

void readClassHint(const PropertyReply &reply, WindowDetails &details) {
    std::string data(reply.text(), reply.length());
    const char *start = data.c_str();
    long nameLength = long(strlen(start));
    details.instance.assign(start, nameLength);
    if (nameLength == long(reply.items()))
        --nameLength;
    details.windowClass = start + nameLength + 1;
    details.hasClassHint = true;
}

}  // namespace WindowManager
}  // namespace Rondure
