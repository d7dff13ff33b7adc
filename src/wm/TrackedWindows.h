// The managed windows kept current from the server's events, so that a menu
// rebuild asks the server nothing about windows it already knows.
#pragma once

#include "wm/ActivationHistory.h"
#include "wm/WindowModel.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Rondure {

// Follows the root's client list (_NET_CLIENT_LIST, else _WIN_CLIENT_LIST)
// and, for every listed window, what clients(fields) reads. A window is
// queried once, when it appears; afterwards only a change that can alter a
// field the last reader asked for costs a read, and changes that arrive
// together are read together. Geometry and map state come from the events
// themselves; map state follows every window above the client (a reparenting
// manager's frame) while geometry is asked for.
//
// Windows may vanish between any event and any request: the model's
// requests never raise an X error, a window that is gone reads as a full
// query would read it, and an id that comes back is queried afresh when it
// is listed anew or its window is made on the root (where clients make
// theirs; a listed id made deeper down is not seen).
//
// It belongs to a connection: it must see every event of that connection
// (handleEvent), and it outlives configurations.
class TrackedWindows : public WindowModel {
public:
    // What the model always selects on the root; SubstructureNotifyMask is
    // added while a listed id names no window, to hear of its creation. The
    // connection's other code must not select on the root itself, as that
    // replaces the whole mask: it adds its events through addRootEvents.
    static constexpr long rootEventMask = PropertyChangeMask;

    // Adds rootEventMask to the root's mask, reads the client list and queries
    // every listed window for `fields`.
    explicit TrackedWindows(Display *display,
                            const WindowManager::QueryFields &fields = menuFields());
    // Sends nothing: the selections go with the connection.
    ~TrackedWindows() override;
    TrackedWindows(const TrackedWindows &) = delete;
    TrackedWindows &operator=(const TrackedWindows &) = delete;

    // Once every event the server has sent so far went through handleEvent,
    // exactly what queryWindows(display, getClientList(display), fields)
    // gives now. Fields asked for that the model did not keep cost one batch
    // of reads for all windows; fields not asked for are kept no longer.
    const std::vector<WindowManager::WindowDetails> &
    clients(const WindowManager::QueryFields &fields) override;

    // Follows _NET_ACTIVE_WINDOW on the root: its changes are read with
    // the others, so only a change costs a request. Before the first
    // activation it sees, the order is what the desktop tells at the start:
    // the active window, then _NET_CLIENT_LIST_STACKING from the top down.
    std::vector<Window> recentFirst() override;
    // Both followed like the activations: only a change costs a request.
    Window activeWindow() override;
    long currentDesktop() override;
    // From the windows above the clients, which the model follows while
    // geometry is kept: no request. None (unknown) without geometry.
    Window clientIn(Window topLevel) override;
    TopLevel topLevelOf(Window client) override;

    // Takes note of one event of the connection; an event about a window it
    // does not follow costs a lookup. What changed is read once no event is
    // left in the queue.
    void handleEvent(const XEvent &event);

    // Listed windows whose class was read since the last call, each once:
    // those that appeared, and those whose WM_CLASS changed. Work done
    // ahead of an opening (drawing their icons) starts from here.
    std::vector<WindowManager::WindowDetails> takeAppeared();
    bool hasAppeared() const { return !appeared.empty(); }

    // Adds `mask` to what the connection selects on the root, for good.
    void addRootEvents(long mask);

    // What the menus ask for when no title pattern needs the titles.
    static WindowManager::QueryFields menuFields();

    // Windows the model holds: listed ones, and those above them while
    // geometry is kept.
    size_t heldWindows() const { return nodes.size(); }

private:
    // What a window still needs read.
    enum Pending : unsigned {
        Appear = 1u << 0,    // select its events, then read every kept field
        Type = 1u << 1,
        Class = 1u << 2,
        Title = 1u << 3,
        Desktop = 1u << 4,
        Geometry = 1u << 5,  // attributes, geometry and parent
        Ancestor = 1u << 6,  // above a client: select, map state and parent
        State = 1u << 7,     // _NET_WM_STATE
    };
    // The reads that a later event can make obsolete.
    enum ReadSlot {
        TypeRead,
        ClassRead,
        TitleRead,
        DesktopRead,
        StateRead,
        StructureRead,
        slotCount
    };

    struct Node {
        bool listed = false;
        // The selection took, and no DestroyNotify came since.
        bool present = false;
        // Its selection was sent once (a window above a client is tried once).
        bool tried = false;
        // In `appeared`.
        bool announced = false;
        long mask = 0;  // what the model selected on it
        unsigned pending = 0;
        // Sequence numbers of the last reads; an event stamped before one
        // was already in its reply.
        uint32_t readAt[slotCount] = {};
        // The sequence number of the selection: what came before it speaks
        // of a window that had the id before.
        uint32_t appearAt = 0;
        unsigned listEpoch = 0;
        unsigned sweepEpoch = 0;
        WindowManager::WindowDetails details;
        bool mapped = false;
        Window parent = None;  // None: not known
        int border = 0;        // border width
    };

    Node &nodeFor(Window window);
    Node *find(Window window);
    void ask(Window window, Node &node, unsigned what);
    // Follows the fields of `fields`: newly asked ones are read for every window.
    void keep(const WindowManager::QueryFields &fields);
    // Reads everything pending: the list, then windows, then the windows
    // above them, until nothing is left.
    void flush();
    void readList();
    void readActive();
    void readPending();
    // Holds what the list and (with geometry) the chains above its windows
    // need, with the right selections; drops the rest.
    void sweep();
    void select(Window window, long mask);
    // Selects creations on the root before the first reading of a listed
    // window can find it missing, and drops them when no listed id is missing.
    void arm();
    void disarmUnlessMissing();
    long rootEvents() const { return rootMask | (armed ? SubstructureNotifyMask : 0); }
    void forget(Window window, Node &node);
    void onProperty(const XPropertyEvent &event);
    int mapStateOf(Window window, const Node &node) const;
    bool stale(const Node &node, ReadSlot slot, unsigned long serial) const;

    Display *display;
    Window root;
    WindowManager::QueryFields kept;
    std::vector<Window> list;
    // The nodes of `list`, in its order: a listed node is never erased.
    std::vector<Node *> listNodes;
    bool listPending = false;
    uint32_t listReadAt = 0;
    // Activations, read after the list when the root's property changed;
    // before the first, the stacking order (seeded).
    ActivationHistory activations;
    bool seeded = false;
    bool activePending = false;
    uint32_t activeReadAt = 0;
    Window active = None;
    bool desktopPending = false;
    uint32_t desktopReadAt = 0;
    long desktop = -1;
    // Set when parents or the list changed, so that sweep must run.
    bool treeChanged = false;
    std::unordered_map<Window, Node> nodes;
    std::vector<Window> dirty;
    std::vector<Window> appeared;
    // What clients() gave last, for these fields; given again while no
    // event and no read came since (a desktop at rest between openings).
    std::vector<WindowManager::WindowDetails> snapshot;
    WindowManager::QueryFields snapshotFields;
    bool snapshotCurrent = false;
    long rootMask = 0;
    bool armed = false;
    unsigned listEpoch = 0;
    unsigned sweepEpoch = 0;

    Atom netClientList, winClientList, windowType, netName, utf8, netDesktop, winWorkspace,
        netState, skipTaskbar, skipPager, netActive, netStacking, netCurrentDesktop;
};

}  // namespace Rondure
