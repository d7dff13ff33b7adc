// The client windows followed through events, with batched reads of only
// what changed, through the XCB connection beneath Xlib.
#include "wm/TrackedWindows.h"

#include "wm/PropertyReply.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace Rondure {

using WindowManager::PropertyReply;
using WindowManager::QueryFields;
using WindowManager::WindowDetails;
using WindowManager::classHintLength;
using WindowManager::propertyLength;

namespace {

const long clientMask = PropertyChangeMask | StructureNotifyMask;
const long ancestorMask = StructureNotifyMask;
// A chain above a client longer than this is taken as broken.
const int deepest = 256;
// Windows noted as appeared and not yet taken, at most.
const size_t maximumAppeared = 4096;

// True when an event stamped `serial` left the server before it took
// request `sequence`: a reply to that request already holds its effect.
bool before(unsigned long serial, uint32_t sequence) {
    // The difference is taken modulo 2^32 and read as signed, so it holds across a wrap: serial 10
    // against sequence 12 gives -2, before; serial 5 against 0xFFFFFFFE gives 7, not before. An
    // equal serial counts as not before, so a change stamped with the reading request itself is
    // read again rather than lost.
    return int32_t(uint32_t(serial) - sequence) < 0;
}

// One window's requests in one batch.
struct Batch {
    Window window = None;
    unsigned what = 0;
    bool selected = false;
    xcb_void_cookie_t select{};
    xcb_get_property_cookie_t type{}, wmClass{}, netName{}, wmName{}, netDesktop{},
        winWorkspace{}, netState{};
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_query_tree_cookie_t tree{};
};

void clearGeometry(WindowDetails &details) {
    details.hasAttributes = false;
    details.x = details.y = details.width = details.height = 0;
    details.mapState = IsUnmapped;
}

}  // namespace

QueryFields TrackedWindows::menuFields() {
    QueryFields fields;
    fields.titles = false;
    fields.geometry = false;
    return fields;
}

TrackedWindows::TrackedWindows(Display *display_, const QueryFields &fields)
    : display(display_), root(DefaultRootWindow(display_)), kept(fields) {
    using WindowManager::getAtom;
    netClientList = getAtom(display, "_NET_CLIENT_LIST");
    winClientList = getAtom(display, "_WIN_CLIENT_LIST");
    windowType = getAtom(display, "_NET_WM_WINDOW_TYPE");
    netName = getAtom(display, "_NET_WM_NAME");
    utf8 = getAtom(display, "UTF8_STRING");
    netDesktop = getAtom(display, "_NET_WM_DESKTOP");
    winWorkspace = getAtom(display, "_WIN_WORKSPACE");
    netState = getAtom(display, "_NET_WM_STATE");
    skipTaskbar = getAtom(display, "_NET_WM_STATE_SKIP_TASKBAR");
    skipPager = getAtom(display, "_NET_WM_STATE_SKIP_PAGER");
    netActive = getAtom(display, "_NET_ACTIVE_WINDOW");
    netStacking = getAtom(display, "_NET_CLIENT_LIST_STACKING");
    netCurrentDesktop = getAtom(display, "_NET_CURRENT_DESKTOP");
    // Interns the type names, so that no read of a batch waits for an atom.
    WindowManager::isNormalType(display, nullptr, 0);

    xcb_connection_t *connection = XGetXCBConnection(display);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    // A client's event mask on a window is replaced as a whole by each selection, so whatever this
    // connection already selects on the root is merged in and kept for the later ones.
    rootMask = (attributes ? long(attributes->your_event_mask) : 0) | rootEventMask;
    free(attributes);
    // Before the first read of the list, so that no change slips between.
    select(root, 0);
    listPending = true;
    activePending = true;
    desktopPending = true;
    flush();
}

TrackedWindows::~TrackedWindows() {}

TrackedWindows::Node &TrackedWindows::nodeFor(Window window) {
    Node &node = nodes[window];
    node.details.window = window;
    return node;
}

TrackedWindows::Node *TrackedWindows::find(Window window) {
    auto found = nodes.find(window);
    return found == nodes.end() ? nullptr : &found->second;
}

// dirty gets the window when its pending bits go from none to some; later bits join the same
// entry. Where pending is cleared without touching dirty, an id may stand there twice, and
// readPending passes over the entry that finds no bits left.
void TrackedWindows::ask(Window window, Node &node, unsigned what) {
    if (node.pending == 0)
        dirty.push_back(window);
    node.pending |= what;
}

bool TrackedWindows::stale(const Node &node, ReadSlot slot, unsigned long serial) const {
    return before(serial, node.readAt[slot]);
}

void TrackedWindows::addRootEvents(long mask) {
    rootMask |= mask;
    select(root, 0);
    xcb_flush(XGetXCBConnection(display));
}

// readPending calls this before it selects on a listed window. If that window proves missing, a
// later CreateNotify of its id can then start another try.
void TrackedWindows::arm() {
    if (armed)
        return;
    armed = true;
    select(root, 0);
}

void TrackedWindows::disarmUnlessMissing() {
    if (!armed)
        return;
    for (Window window : list) {
        const Node *node = find(window);
        if (!node || !node->present)
            return;
    }
    armed = false;
    select(root, 0);
}

void TrackedWindows::select(Window window, long mask) {
    xcb_connection_t *connection = XGetXCBConnection(display);
    // The request sets the whole mask, so for the root the standing events are added each time; a
    // bare mask would end the news of root property changes.
    uint32_t value = uint32_t(window == root ? mask | rootEvents() : mask);
    // Checked and discarded: a window that is gone raises no X error.
    xcb_discard_reply(connection, xcb_change_window_attributes_checked(
                                      connection, window, XCB_CW_EVENT_MASK, &value)
                                      .sequence);
}

// After the erase the node reference is dead, and a listNodes entry for it would dangle; readList
// therefore rebuilds listNodes after its last call here.
void TrackedWindows::forget(Window window, Node &node) {
    if (node.present && node.mask)
        select(window, 0);
    nodes.erase(window);
}

// keep() comes first, so that fields newly wanted are marked and flush() reads them. The result
// refers to the member snapshot, which the next rebuild overwrites in place. It has one entry for
// each entry of list, in the same order, with missing windows marked vanished.
const std::vector<WindowDetails> &TrackedWindows::clients(const QueryFields &fields) {
    keep(fields);
    flush();
    if (snapshotCurrent && fields.titles == snapshotFields.titles && fields.desktops == snapshotFields.desktops &&
        fields.geometry == snapshotFields.geometry && fields.states == snapshotFields.states)
        return snapshot;
    std::vector<WindowDetails> &result = snapshot;
    result.clear();
    result.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Window window = list[i];
        WindowDetails &d = result.emplace_back();
        d.window = window;
        const Node *node = listNodes[i];
        if (!node->present) {
            d.vanished = true;
            continue;
        }
        const WindowDetails &s = node->details;
        d.normal = s.normal;
        d.hasClassHint = s.hasClassHint;
        d.instance = s.instance;
        d.windowClass = s.windowClass;
        if (fields.titles)
            d.title = s.title;
        if (fields.desktops)
            d.desktop = s.desktop;
        if (fields.states)
            d.skipTaskbar = s.skipTaskbar;
        if (fields.geometry && s.hasAttributes) {
            d.hasAttributes = true;
            d.x = s.x;
            d.y = s.y;
            d.width = s.width;
            d.height = s.height;
            // Worked out now and not stored: mapping or unmapping a frame changes the state of the
            // clients below it without a map event of their own.
            d.mapState = mapStateOf(window, *node);
        }
    }
    snapshotFields = fields;
    snapshotCurrent = true;
    return result;
}

// kept becomes exactly what is asked for, not the union with earlier calls. A field left out stops
// being followed and its changes are ignored from then on, so asking for it again rereads it for
// each present client.
void TrackedWindows::keep(const QueryFields &fields) {
    unsigned added = 0;
    if (fields.titles && !kept.titles)
        added |= Title;
    if (fields.desktops && !kept.desktops)
        added |= Desktop;
    if (fields.states && !kept.states)
        added |= State;
    if (fields.geometry && !kept.geometry)
        added |= Geometry;
    if (kept.geometry && !fields.geometry) {
        for (auto it = nodes.begin(); it != nodes.end();) {
            Node &node = it->second;
            // Nodes outside the list serve only to trace frames, which matters only with geometry.
            // Without it they are deselected and dropped.
            if (!node.listed) {
                if (node.present && node.mask)
                    select(it->first, 0);
                it = nodes.erase(it);
                continue;
            }
            node.parent = None;
            ++it;
        }
    }
    kept = fields;
    if (added)
        for (Window window : list) {
            Node *node = find(window);
            if (node && node->present)
                ask(window, *node, added);
        }
}

void TrackedWindows::flush() {
    // Whatever is read here can change a window or the list.
    if (listPending || !dirty.empty() || treeChanged)
        snapshotCurrent = false;
    // The order matters: readList creates nodes and marks them, readActive hands the renewed list
    // to activations, and only then are the marked windows read.
    if (listPending)
        readList();
    if (activePending || desktopPending)
        readActive();
    // Each round climbs one level. For a client in frame A inside frame B: the client is read and
    // sweep asks for A; A is read and sweep asks for B; B is read, its parent is the root and
    // nothing is left to ask.
    while (!dirty.empty() || treeChanged) {
        if (!dirty.empty())
            readPending();
        if (treeChanged)
            sweep();
    }
    disarmUnlessMissing();
    // Deselections wait for no reply; they must not linger in the buffer.
    xcb_flush(XGetXCBConnection(display));
}

void TrackedWindows::readList() {
    listPending = false;
    xcb_connection_t *connection = XGetXCBConnection(display);
    // The fall-back is asked for at once: both are read in one round trip.
    xcb_get_property_cookie_t net =
        xcb_get_property(connection, 0, root, netClientList, XA_WINDOW, 0, propertyLength);
    xcb_get_property_cookie_t old =
        xcb_get_property(connection, 0, root, winClientList, XA_CARDINAL, 0, propertyLength);
    listReadAt = net.sequence;
    std::vector<Window> fresh;
    {
        PropertyReply current(connection, net, XA_WINDOW, 32);
        PropertyReply fallback(connection, old, XA_CARDINAL, 32);
        // ok looks at type and format alone, so an empty but well-formed _NET_CLIENT_LIST wins
        // over the older property. With neither usable, fresh stays empty and all windows leave
        // the list.
        const PropertyReply &chosen = current.ok ? current : fallback;
        if (chosen.ok)
            fresh.assign(chosen.words(), chosen.words() + chosen.items());
    }

    // Stamping the fresh windows with a new number finds the leavers without a search: a node of
    // the old list whose number lags is not in the new one.
    ++listEpoch;
    for (Window window : fresh) {
        Node &node = nodeFor(window);
        node.listEpoch = listEpoch;
        // Also a window held so far only as a frame: it needs the client's
        // events and every field now. An id that stays listed but names no
        // window is tried again when a window of that id is made.
        if (!node.listed) {
            node.listed = true;
            ask(window, node, Appear);
        }
    }
    for (Window window : list) {
        Node *node = find(window);
        // The listed test also covers an id that stood twice in the old list: the second time it
        // is already unlisted or gone.
        if (!node || node->listEpoch == listEpoch || !node->listed)
            continue;
        node->listed = false;
        if (kept.geometry)
            treeChanged = true;  // sweep keeps it if a client lies below it
        else
            forget(window, *node);
    }
    list.swap(fresh);
    activations.keepOnly(list);
    listNodes.clear();
    for (Window window : list)
        listNodes.push_back(find(window));
}

void TrackedWindows::readActive() {
    xcb_connection_t *connection = XGetXCBConnection(display);
    // The current desktop goes along when it changed: one round trip.
    const bool readDesktop = desktopPending;
    desktopPending = false;
    xcb_get_property_cookie_t current{};
    if (readDesktop) {
        current = xcb_get_property(connection, 0, root, netCurrentDesktop, XA_CARDINAL, 0, 1);
        desktopReadAt = current.sequence;
    }
    const bool readActivation = activePending;
    activePending = false;
    xcb_get_property_cookie_t cookie{};
    if (readActivation) {
        cookie = xcb_get_property(connection, 0, root, netActive, XA_WINDOW, 0, 1);
        activeReadAt = cookie.sequence;
    }
    // The first time, the stacking order tells what came before: one round
    // trip for both, at the start.
    const bool seeding = readActivation && !seeded;
    xcb_get_property_cookie_t stackingCookie{};
    if (seeding)
        stackingCookie = xcb_get_property(connection, 0, root, netStacking, XA_WINDOW, 0,
                                          propertyLength);
    if (readDesktop) {
        PropertyReply reply(connection, current, XA_CARDINAL, 32);
        // Only one unit was asked for. -1 stands for no usable value; where long has 64 bits, a
        // desktop of 0xFFFFFFFF becomes 4294967295 and stays distinct from it.
        desktop = reply.ok && reply.items() >= 1 ? long(reply.words()[0] & 0xffffffff) : -1;
    }
    if (!readActivation)
        return;
    seeded = true;
    PropertyReply reply(connection, cookie, XA_WINDOW, 32);
    active = reply.ok && reply.items() >= 1 ? reply.words()[0] : None;
    if (!seeding) {
        activations.activated(active);
        return;
    }
    PropertyReply stacking(connection, stackingCookie, XA_WINDOW, 32);
    std::vector<Window> order;
    if (stacking.ok)
        order.assign(stacking.words(), stacking.words() + stacking.items());
    activations.seed(order, active);
    activations.keepOnly(list);
}

Window TrackedWindows::activeWindow() {
    flush();
    return active;
}

long TrackedWindows::currentDesktop() {
    flush();
    return desktop;
}

Window TrackedWindows::clientIn(Window topLevel) {
    // After this flush nothing is marked, so the ones inside topLevelOf read nothing, and list and
    // listNodes hold still through the loop.
    flush();
    if (!kept.geometry || topLevel == None)
        return None;
    for (size_t i = 0; i < list.size(); ++i)
        if (listNodes[i] && listNodes[i]->present && topLevelOf(list[i]).window == topLevel)
            return list[i];
    return None;
}

// Climbs from the client until a window's parent is the root. A client in frame F under the root
// yields F with F's place and size; a client with no frame yields itself. A chain that breaks,
// through an unknown window, a missing parent or too many steps, yields a default TopLevel.
TopLevel TrackedWindows::topLevelOf(Window client) {
    flush();
    TopLevel top;
    if (!kept.geometry)
        return top;
    Window at = client;
    for (int depth = 0; at != None && depth < deepest; ++depth) {
        const Node *node = find(at);
        if (!node || !node->present)
            return top;
        if (node->parent == root) {
            const WindowDetails &d = node->details;
            top.window = at;
            // Stored positions are relative to the parent, which here is the root, so they are
            // root coordinates.
            top.x = d.x;
            top.y = d.y;
            top.width = d.width;
            top.height = d.height;
            top.border = node->border;
            const Node *own = find(client);
            // Asked of the client and not of the frame: a shown frame around an unmapped client
            // counts as not viewable.
            top.viewable = own && mapStateOf(client, *own) == IsViewable;
            return top;
        }
        at = node->parent;
    }
    return top;
}

std::vector<Window> TrackedWindows::recentFirst() {
    flush();
    return activations.order(list);
}

// Two passes: the first sends the requests of all marked windows, the second takes the replies in
// the same order. Many windows thus cost about one round trip, where asking and waiting window by
// window would cost at least one each.
void TrackedWindows::readPending() {
    xcb_connection_t *connection = XGetXCBConnection(display);
    std::vector<Window> work;
    work.swap(dirty);
    std::vector<Batch> batch;
    batch.reserve(work.size());
    for (Window window : work) {
        Node *node = find(window);
        if (!node || node->pending == 0)
            continue;
        Batch b;
        b.window = window;
        b.what = node->pending;
        node->pending = 0;
        if (b.what & Appear) {
            if (node->listed)
                arm();
            node->mask = node->listed ? clientMask : ancestorMask;
            // Done here and not through select(), because the cookie is needed later: its error
            // shows whether the window exists.
            uint32_t value = uint32_t(window == root ? node->mask | rootEvents() : node->mask);
            // Events come from here on; what the reads below miss, they tell.
            b.select = xcb_change_window_attributes_checked(connection, window,
                                                            XCB_CW_EVENT_MASK, &value);
            b.selected = true;
            // All slots start at the selection, also those not read now, so an event from before
            // it, perhaps about an earlier window with this id, is stale in each.
            for (uint32_t &at : node->readAt)
                at = b.select.sequence;
            node->appearAt = b.select.sequence;
            // sweep() asks only for frames never tried. Without this mark a frame that cannot be
            // read would be asked for again in each round, and the loop in flush() would not end.
            node->tried = true;
            if (node->listed)
                b.what |= Type | Class | (kept.titles ? unsigned(Title) : 0u) |
                          (kept.desktops ? unsigned(Desktop) : 0u) |
                          (kept.states ? unsigned(State) : 0u) |
                          (kept.geometry ? unsigned(Geometry) : 0u);
            else
                b.what |= Ancestor;
        }
        if (b.what & Type) {
            b.type = xcb_get_property(connection, 0, window, windowType, XA_ATOM, 0,
                                      propertyLength);
            node->readAt[TypeRead] = b.type.sequence;
        }
        if (b.what & Class) {
            b.wmClass = xcb_get_property(connection, 0, window, XA_WM_CLASS, XA_STRING, 0,
                                         classHintLength);
            node->readAt[ClassRead] = b.wmClass.sequence;
        }
        if (b.what & Title) {
            b.netName = xcb_get_property(connection, 0, window, netName, utf8, 0, propertyLength);
            b.wmName = xcb_get_property(connection, 0, window, XA_WM_NAME, XA_STRING, 0,
                                        propertyLength);
            // The first of the two requests counts. If they are numbers 100 and 101, a change
            // stamped 100 may have missed the first read; measured against 100 it is read again,
            // measured against 101 it would be lost.
            node->readAt[TitleRead] = b.netName.sequence;
        }
        if (b.what & Desktop) {
            b.netDesktop = xcb_get_property(connection, 0, window, netDesktop, XA_CARDINAL, 0,
                                            propertyLength);
            b.winWorkspace = xcb_get_property(connection, 0, window, winWorkspace, XA_CARDINAL,
                                              0, propertyLength);
            node->readAt[DesktopRead] = b.netDesktop.sequence;
        }
        if (b.what & State) {
            b.netState =
                xcb_get_property(connection, 0, window, netState, XA_ATOM, 0, propertyLength);
            node->readAt[StateRead] = b.netState.sequence;
        }
        if (b.what & (Geometry | Ancestor)) {
            b.attributes = xcb_get_window_attributes(connection, window);
            b.tree = xcb_query_tree(connection, window);
            // A frame's place tells where its client lies on the screen.
            b.geometry = xcb_get_geometry(connection, window);
            // The earliest of the three counts here too. A structure event that falls between them
            // is applied on top of the replies; it carries absolute values, so repeating one does
            // no harm.
            node->readAt[StructureRead] = b.attributes.sequence;
        }
        batch.push_back(b);
    }
    xcb_flush(connection);

    for (const Batch &b : batch) {
        // Nothing erases nodes while the replies are read.
        Node &node = *find(b.window);
        WindowDetails &d = node.details;
        if (b.what & Type) {
            PropertyReply type(connection, b.type, XA_ATOM, 32);
            d.normal = true;
            if (type.ok) {
                // Copied element by element: the reply holds 32-bit values, while Atom is an
                // unsigned long and may have 64 bits, so the buffer cannot be passed as an array
                // of it.
                std::vector<Atom> types(type.words(), type.words() + type.items());
                d.normal = WindowManager::isNormalType(display, types.data(), types.size());
            }
        }
        if (b.what & Class) {
            PropertyReply wmClass(connection, b.wmClass, XA_STRING, 8);
            d.hasClassHint = false;
            d.instance.clear();
            d.windowClass.clear();
            if (wmClass.ok)
                WindowManager::readClassHint(wmClass, d);
        }
        if (b.what & Title) {
            PropertyReply current(connection, b.netName, utf8, 8);
            PropertyReply fallback(connection, b.wmName, XA_STRING, 8);
            // Unlike the desktop below, an empty _NET_WM_NAME of the right type is taken as it is
            // and gives an empty title, without a look at WM_NAME.
            d.title = current.ok ? utf8TextOf(current) : fallback.ok ? textOf(fallback) : "";
        }
        if (b.what & Desktop) {
            // An empty desktop property counts as missing.
            PropertyReply current(connection, b.netDesktop, XA_CARDINAL, 32);
            PropertyReply fallback(connection, b.winWorkspace, XA_CARDINAL, 32);
            d.desktop = current.ok && current.items() > 0    ? current.words()[0]
                        : fallback.ok && fallback.items() > 0 ? fallback.words()[0]
                                                              : 0;
        }
        if (b.what & State) {
            PropertyReply states(connection, b.netState, XA_ATOM, 32);
            d.skipTaskbar = skipsSwitchers(states, skipTaskbar, skipPager);
        }
        if (b.what & (Geometry | Ancestor)) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(connection, b.attributes, nullptr);
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, b.tree, nullptr);
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(connection, b.geometry, nullptr);
            // The server says unviewable for a mapped window below an unmapped one. That still
            // counts as mapped here, since mapStateOf looks at the frames itself.
            node.mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            node.parent = tree ? tree->parent : None;
            node.border = geometry ? geometry->border_width : 0;
            clearGeometry(d);
            // Map state is followed apart, through the frames above.
            readGeometry(attributes, geometry, d);
            d.mapState = IsUnmapped;
            free(attributes);
            free(tree);
            free(geometry);
            treeChanged = true;
        }
        if (b.selected) {
            // Answered by now, as later replies were read: no round trip.
            xcb_generic_error_t *error = xcb_request_check(connection, b.select);
            // An error means that no window could be selected under this id. A listed node stays,
            // so that the list keeps its entry and a CreateNotify can bring the id back.
            node.present = !error;
            free(error);
            if (!node.present) {
                node.mask = 0;
                node.mapped = false;
                node.parent = None;
                d = WindowDetails();
                d.window = b.window;
            }
        }
        // Bounded for a connection whose owner never takes them.
        if ((b.what & Class) && node.listed && node.present && !node.announced &&
            appeared.size() < maximumAppeared) {
            // Keeps a second note from being added until takeAppeared() clears it. As the test
            // above is on Class, a later change of WM_CLASS announces the window again.
            node.announced = true;
            appeared.push_back(b.window);
        }
    }
}

std::vector<WindowDetails> TrackedWindows::takeAppeared() {
    std::vector<WindowDetails> result;
    for (Window window : appeared) {
        Node *node = find(window);
        // An id may be noted twice if its node was erased and made anew; the flag cleared at the
        // first entry makes the second one pass over.
        if (!node || !node->announced)
            continue;
        node->announced = false;
        if (node->listed && node->present)
            result.push_back(node->details);
    }
    appeared.clear();
    return result;
}

// Marks and sweeps the nodes. Listed windows are stamped outright, each present client's chain of
// frames is stamped on the way up, and whatever has no stamp of this round is dropped.
void TrackedWindows::sweep() {
    treeChanged = false;
    if (!kept.geometry)
        return;
    ++sweepEpoch;
    for (auto &entry : nodes)
        if (entry.second.listed)
            entry.second.sweepEpoch = sweepEpoch;
    for (Window window : list) {
        Node *node = find(window);
        if (!node || !node->present)
            continue;
        Window up = node->parent;
        for (int depth = 0; up != None && up != root && depth < deepest; ++depth) {
            Node &above = nodeFor(up);
            // A frame stamped earlier in this round has had its chain followed already, so two
            // clients in one frame climb it once. A listed window is stamped before the walks and
            // says nothing about its chain, so the climb goes on through it.
            const bool walked = above.sweepEpoch == sweepEpoch && !above.listed;
            above.sweepEpoch = sweepEpoch;
            if (walked)
                break;
            if (!above.tried) {
                // Its parent is unknown until it is read; the climb resumes in the next round of
                // flush().
                ask(up, above, Appear);
                break;
            }
            if (!above.present)
                break;
            up = above.parent;
        }
    }
    for (auto it = nodes.begin(); it != nodes.end();) {
        Node &node = it->second;
        // Only unlisted nodes can lack the stamp, so no pointer in listNodes is lost.
        if (node.sweepEpoch != sweepEpoch) {
            if (node.present && node.mask)
                select(it->first, 0);
            it = nodes.erase(it);
            continue;
        }
        // A former client that holds one now: the frame's events suffice.
        if (!node.listed && node.present && node.mask != ancestorMask) {
            node.mask = ancestorMask;
            select(it->first, ancestorMask);
        }
        ++it;
    }
}

// A window is viewable only when it and all windows above it are mapped. A mapped client in an
// unmapped frame gives IsUnviewable; an unmapped client gives IsUnmapped, whatever its frame does.
int TrackedWindows::mapStateOf(Window window, const Node &node) const {
    if (window == root)
        return IsViewable;
    if (!node.mapped)
        return IsUnmapped;
    Window up = node.parent;
    for (int depth = 0; up != root; ++depth) {
        // A chain that ends early or runs past the limit cannot be shown to reach the root, so it
        // counts as not viewable; the limit also ends a loop of parents.
        if (up == None || depth >= deepest)
            return IsUnviewable;
        auto above = nodes.find(up);
        if (above == nodes.end() || !above->second.present || !above->second.mapped)
            return IsUnviewable;
        up = above->second.parent;
    }
    return IsViewable;
}

// Marks what to read again and takes no value from the event. A deleted property is handled alike:
// the new read finds it missing and uses the fall-back or default.
void TrackedWindows::onProperty(const XPropertyEvent &event) {
    if (event.window == root && (event.atom == netClientList || event.atom == winClientList) &&
        !before(event.serial, listReadAt))
        listPending = true;
    if (event.window == root && event.atom == netActive && !before(event.serial, activeReadAt))
        activePending = true;
    if (event.window == root && event.atom == netCurrentDesktop &&
        !before(event.serial, desktopReadAt))
        desktopPending = true;
    Node *node = find(event.window);
    if (!node || !node->listed || !node->present || (node->pending & Appear))
        return;
    unsigned what;
    ReadSlot slot;
    if (event.atom == windowType) {
        what = Type;
        slot = TypeRead;
    } else if (event.atom == XA_WM_CLASS) {
        what = Class;
        slot = ClassRead;
    } else if (kept.titles && (event.atom == netName || event.atom == XA_WM_NAME)) {
        what = Title;
        slot = TitleRead;
    } else if (kept.desktops && (event.atom == netDesktop || event.atom == winWorkspace)) {
        what = Desktop;
        slot = DesktopRead;
    } else if (kept.states && event.atom == netState) {
        what = State;
        slot = StateRead;
    } else {
        return;
    }
    if (!stale(*node, slot, event.serial))
        ask(event.window, *node, what);
}

void TrackedWindows::handleEvent(const XEvent &event) {
    // A client may send anything; only the server's own word counts.
    if (event.xany.send_event)
        return;
    // Structure events older than a window's last read of its structure are
    // in that read already; for a window whose id was reused they may even
    // speak of the one before it.
    auto structure = [&](Window window) -> Node * {
        Node *node = find(window);
        if (!node || !node->present || (node->pending & Appear) ||
            stale(*node, StructureRead, event.xany.serial) ||
            before(event.xany.serial, node->appearAt))
            return nullptr;
        snapshotCurrent = false;
        return node;
    };
    switch (event.type) {
    case PropertyNotify:
        onProperty(event.xproperty);
        break;
    case ConfigureNotify:
        if (Node *node = structure(event.xconfigure.window)) {
            node->details.x = event.xconfigure.x;
            node->details.y = event.xconfigure.y;
            node->details.width = event.xconfigure.width;
            node->details.height = event.xconfigure.height;
            node->border = event.xconfigure.border_width;
        }
        break;
    case GravityNotify:
        if (Node *node = structure(event.xgravity.window)) {
            node->details.x = event.xgravity.x;
            node->details.y = event.xgravity.y;
        }
        break;
    case MapNotify:
        // Only the window's own flag changes; what it means for clients below is worked out when a
        // snapshot is built.
        if (Node *node = structure(event.xmap.window))
            node->mapped = true;
        break;
    case UnmapNotify:
        if (Node *node = structure(event.xunmap.window))
            node->mapped = false;
        break;
    case ReparentNotify:
        if (Node *node = structure(event.xreparent.window)) {
            node->parent = event.xreparent.parent;
            node->details.x = event.xreparent.x;
            node->details.y = event.xreparent.y;
            if (kept.geometry)
                treeChanged = true;
        }
        break;
    case DestroyNotify:
        // Only the id's earlier windows are passed over: a destruction is
        // never in any read.
        if (Node *node = find(event.xdestroywindow.window);
            node && node->present && !before(event.xany.serial, node->appearAt)) {
            snapshotCurrent = false;
            Window window = event.xdestroywindow.window;
            if (kept.geometry)
                treeChanged = true;
            // A frame's node can go at once. A listed one must stay, as list and listNodes refer
            // to it until the window manager's list is read again.
            if (!node->listed) {
                nodes.erase(window);
                break;
            }
            node->present = false;
            node->mask = 0;
            node->pending = 0;
            node->mapped = false;
            node->parent = None;
            node->details = WindowDetails();
            node->details.window = window;
            // Still listed, the id may come back before creations are
            // heard of: one more try once they are.
            if (!armed)
                ask(window, *node, Appear);
        }
        break;
    // Creations older than the last try are ignored, because that try came after them and has
    // already given its answer.
    case CreateNotify:
        // A listed id that named no window: it may name one now.
        if (Node *node = find(event.xcreatewindow.window))
            if (node->listed && !node->present && !before(event.xany.serial, node->appearAt))
                ask(event.xcreatewindow.window, *node, Appear);
        break;
    default:
        break;
    }
    // Waits until Xlib's own queue is empty, so a burst is answered by one batch: fifty title
    // changes of one window that are queued together set the same bit and cause one read.
    if ((listPending || activePending || desktopPending || !dirty.empty() || treeChanged) &&
        XEventsQueued(display, QueuedAlready) == 0)
        flush();
}

}  // namespace Rondure
