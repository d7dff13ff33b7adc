// Property replies read through XCB exactly as the one-window Xlib readers
// would take them, shared by the batched query and the window model.
#pragma once

#include "wm/WindowQuery.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace Rondure {
namespace WindowManager {

// The lengths the one-window readers ask for: Property::fetch reads 1024
// units, XGetClassHint BUFSIZ.
constexpr uint32_t propertyLength = 1024;
constexpr uint32_t classHintLength = 8192;

// A property reply that Property::fetch would accept: the required type and
// the expected format. Owns the reply.
class PropertyReply {
public:
    PropertyReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie, Atom type,
                  int format);
    ~PropertyReply();
    PropertyReply(const PropertyReply &) = delete;
    PropertyReply &operator=(const PropertyReply &) = delete;

    bool ok = false;
    // False when the request failed: the window is gone.
    bool answered() const { return reply != nullptr; }
    int length() const { return xcb_get_property_value_length(reply); }
    uint32_t items() const { return reply->value_len; }
    const char *text() const { return static_cast<const char *>(xcb_get_property_value(reply)); }
    const uint32_t *words() const {
        return static_cast<const uint32_t *>(xcb_get_property_value(reply));
    }

private:
    xcb_get_property_reply_t *reply;
};

// Up to the first zero byte, as the text readers cut it.
std::string textOf(const PropertyReply &reply);
// The same for UTF8_STRING, whole characters as getTitle gives them.
std::string utf8TextOf(const PropertyReply &reply);
// As XGetClassHint cuts WM_CLASS into instance and class; sets hasClassHint.
void readClassHint(const PropertyReply &reply, WindowDetails &details);
// Whether a _NET_WM_STATE reply asks to be left out of taskbars or pagers.
bool skipsSwitchers(const PropertyReply &states, Atom skipTaskbar, Atom skipPager);
// Position, size and map state from the replies of one window, as
// XGetWindowAttributes gives them; hasAttributes only when both came.
void readGeometry(const xcb_get_window_attributes_reply_t *attributes,
                  const xcb_get_geometry_reply_t *geometry, WindowDetails &details);

}  // namespace WindowManager
}  // namespace Rondure
