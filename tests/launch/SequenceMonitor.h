// A monitor of startup sequences on the root window, as a window manager or
// a task list keeps one: which ids began, with what, and which ended.
#pragma once

// Records startup sequences by id, so that a test can ask which began and which ended. The
// constructor starts listening on the root window, pump() hands waiting X events to libsn, and
// libsn calls onEvent(), which fills the public containers. Nothing reaches them outside pump(),
// so call it before each look at them.
#define SN_API_NOT_YET_FROZEN 1
#include <libsn/sn-monitor.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace RondureTest {

class SequenceMonitor {
public:
    explicit SequenceMonitor(Display *d) : display(d) {
        // libsn's messages are client messages sent to the root window under this mask; without it
        // none would arrive.
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        sn = sn_display_new(display, nullptr, nullptr);
        context = sn_monitor_context_new(sn, DefaultScreen(display), onEvent, this, nullptr);
        // The server has the selection before the constructor returns, so a sequence begun right
        // afterwards on another connection is seen.
        XSync(display, False);
    }
    ~SequenceMonitor() {
        sn_monitor_context_unref(context);
        sn_display_unref(sn);
    }
    void pump() {
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            sn_display_process_event(sn, &event);
        }
    }
    bool hasEnded(const std::string &id) const {
        return std::find(ended.begin(), ended.end(), id) != ended.end();
    }

    // Reading an unknown id with [] adds an empty entry, which changes size().
    std::map<std::string, std::string> begun;  // id to its name
    std::map<std::string, Time> times;
    std::vector<std::string> ended;

private:
    static void onEvent(SnMonitorEvent *event, void *data) {
        auto *self = static_cast<SequenceMonitor *>(data);
        SnStartupSequence *sequence = sn_monitor_event_get_startup_sequence(event);
        const std::string id = sn_startup_sequence_get_id(sequence);
        switch (sn_monitor_event_get_type(event)) {
        case SN_MONITOR_EVENT_INITIATED: {
            const char *name = sn_startup_sequence_get_name(sequence);
            self->begun[id] = name ? name : "";
            self->times[id] = sn_startup_sequence_get_timestamp(sequence);
            break;
        }
        case SN_MONITOR_EVENT_COMPLETED:
            self->ended.push_back(id);
            break;
        default:
            break;
        }
    }

    Display *display;
    SnDisplay *sn = nullptr;
    SnMonitorContext *context = nullptr;
};

}  // namespace RondureTest
