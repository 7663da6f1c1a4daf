#include "X11Clipboard.h"

#include "engine/EngineError.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace vm::tools {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw engine::EngineError(engine::ErrorCode::Storage, what);
}

// Clipboard managers that honour this marker keep the copy out of their history.
constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";
constexpr std::string_view kSecret = "secret";

enum Atom : std::size_t {
    kClipboard,
    kTargets,
    kTimestamp,
    kUtf8String,
    kTextPlainUtf8,
    kText,
    kTextPlain,
    kHint,
    kTimeProbe,
    kAtomCount
};

constexpr std::array<std::string_view, kAtomCount> kAtomNames = {
    "CLIPBOARD", "TARGETS",    "TIMESTAMP",          "UTF8_STRING",        "text/plain;charset=utf-8",
    "TEXT",      "text/plain", kPasswordManagerHint, "_VELMORAN_CLIP_TIME"};

} // namespace

struct X11Clipboard::State {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Window = XCB_NONE;
    std::array<xcb_atom_t, kAtomCount> Atoms{};
    xcb_timestamp_t Since = XCB_CURRENT_TIME;
    engine::SecretBuffer Text;
    bool Owner = false;

    ~State() {
        if (Connection)
            xcb_disconnect(Connection);
    }

    xcb_atom_t operator[](Atom atom) const { return Atoms[atom]; }

    // The server's time now, as ICCCM asks an owner to give: the time of a change to our own window.
    xcb_timestamp_t ServerTime() {
        xcb_change_property(Connection, XCB_PROP_MODE_APPEND, Window, Atoms[kTimeProbe], XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(Connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(Connection)) {
            const bool found = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                found ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (found)
                return time;
        }
        Fail("The X display closed the connection.");
    }

    void Answer(const xcb_selection_request_event_t& request) {
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        const bool current = request.selection == Atoms[kClipboard] &&
                             (request.time == XCB_CURRENT_TIME || request.time >= Since);
        const xcb_atom_t target = request.target;
        const std::string_view text = Text.View();
        // STRING is Latin-1; only text that is plain ASCII reads the same there.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        if (!current) {
            property = XCB_NONE;
        } else if (target == Atoms[kTargets]) {
            std::vector<xcb_atom_t> targets{Atoms[kTargets], Atoms[kTimestamp], Atoms[kUtf8String],
                                            Atoms[kTextPlainUtf8], Atoms[kHint]};
            if (ascii)
                targets.insert(targets.end(), {XCB_ATOM_STRING, Atoms[kText], Atoms[kTextPlain]});
            xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                32, static_cast<std::uint32_t>(targets.size()), targets.data());
        } else if (target == Atoms[kTimestamp]) {
            xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &Since);
        } else if (target == Atoms[kUtf8String] || target == Atoms[kTextPlainUtf8] ||
                   (ascii &&
                    (target == XCB_ATOM_STRING || target == Atoms[kText] || target == Atoms[kTextPlain]))) {
            // TEXT is answered as STRING, the type a requester of TEXT reads.
            const xcb_atom_t type = target == Atoms[kText] ? xcb_atom_t{XCB_ATOM_STRING} : target;
            xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                static_cast<std::uint32_t>(text.size()), text.data());
        } else if (target == Atoms[kHint]) {
            xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request.requestor, property, Atoms[kHint],
                                8, static_cast<std::uint32_t>(kSecret.size()), kSecret.data());
        } else {
            property = XCB_NONE; // a form not offered (MULTIPLE among them)
        }
        xcb_selection_notify_event_t notice{};
        notice.response_type = XCB_SELECTION_NOTIFY;
        notice.time = request.time;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.property = property;
        char event[32] = {};
        static_assert(sizeof notice <= sizeof event);
        std::memcpy(event, &notice, sizeof notice);
        xcb_send_event(Connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(Connection);
    }
};

X11Clipboard::X11Clipboard() : FState(std::make_unique<State>()) {
    const char* display = std::getenv("DISPLAY");
    int screenNumber = 0;
    FState->Connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(FState->Connection))
        Fail(std::string("Could not reach the X display ") + (display ? display : "") +
             ", so there is no clipboard to copy to.");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FState->Connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        Fail(std::string("The X display ") + (display ? display : "") + " has no such screen.");
    const xcb_screen_t* screen = screens.data;

    FState->Window = xcb_generate_id(FState->Connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FState->Connection, XCB_COPY_FROM_PARENT, FState->Window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);

    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(FState->Connection, 0, static_cast<std::uint16_t>(kAtomNames[i].size()),
                                     kAtomNames[i].data());
    for (std::size_t i = 0; i < kAtomCount; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(FState->Connection, cookies[i], nullptr);
        if (!reply)
            Fail("The X display did not answer.");
        FState->Atoms[i] = reply->atom;
        std::free(reply);
    }
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::Offer(std::string_view text) {
    State& s = *FState;
    s.Text = engine::SecretBuffer(text);
    s.Since = s.ServerTime();
    xcb_set_selection_owner(s.Connection, s.Window, s[kClipboard], s.Since);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        s.Connection, xcb_get_selection_owner(s.Connection, s[kClipboard]), nullptr);
    s.Owner = owner && owner->owner == s.Window;
    std::free(owner);
    if (!s.Owner)
        Fail("The X display did not give the clipboard to velmoran-db.");
}

bool X11Clipboard::Serve(std::chrono::steady_clock::time_point until,
                         const volatile std::sig_atomic_t& stop) {
    State& s = *FState;
    const int fd = xcb_get_file_descriptor(s.Connection);
    while (s.Owner && !stop) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(s.Connection)) {
            switch (event->response_type & 0x7F) {
            case XCB_SELECTION_REQUEST:
                s.Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_SELECTION_CLEAR:
                s.Owner = false;
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(s.Connection)) {
            s.Owner = false; // the server is gone, and the clipboard with it
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!s.Owner || left.count() <= 0)
            break;
        // Short waits, so that a signal's flag is seen soon.
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    return s.Owner;
}

void X11Clipboard::Clear() {
    State& s = *FState;
    if (!s.Owner)
        return;
    xcb_set_selection_owner(s.Connection, XCB_NONE, s[kClipboard], s.Since);
    xcb_flush(s.Connection);
    s.Owner = false;
    s.Text = engine::SecretBuffer(std::string_view{});
}

} // namespace vm::tools
