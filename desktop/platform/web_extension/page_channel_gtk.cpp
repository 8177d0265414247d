#include "desktop/platform/page_messages.hpp"
#include "desktop/platform/web_extension/page_channel.hpp"
#include "desktop/platform/web_extension/page_ipc_script.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/random.h>

namespace orvix::web_extension {
namespace {

namespace messages = orvix::platform::page_messages;

constexpr char const* kChannelKey = "orvix-page-channel";
constexpr char const* kRefused = "IPC message refused";
constexpr char const* kMalformed = "IPC message malformed";

template <typename T> struct Unref {
    void operator()(T* object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T> using Owned = std::unique_ptr<T, Unref<T>>;
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using OwnedBytes = std::unique_ptr<GBytes, BytesUnref>;

// 64 bits from the kernel's random source.
std::uint64_t random_bits()
{
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        g_error("the shell's web-process extension found no random source");
    }
    return bits;
}

// Document numbers count up from a random start, so that the numbers of
// two web processes of one window do not meet.
std::uint64_t next_document_number()
{
    static std::uint64_t next = random_bits();
    // Zero stands for no document.
    if (++next == 0) {
        ++next;
    }
    return next;
}

// The beside mark of this process: 128 random bits in hexadecimal.
std::string const& beside_mark()
{
    static std::string const mark = [] {
        std::array<char, 40> text {};
        std::snprintf(text.data(), text.size(), "orvix:%016llx%016llx", static_cast<unsigned long long>(random_bits()),
            static_cast<unsigned long long>(random_bits()));
        return std::string(text.data());
    }();
    return mark;
}

struct PageChannel {
    // Null once the page has gone.
    WebKitWebPage* page = nullptr;
    // The page's current top-level document; 0 before the first.
    std::uint64_t current = 0;
    // The current document's functions that take host events and through
    // which answers and events enter it. Held for that document only, so
    // that documents left behind can be collected.
    Owned<JSCValue> deliver;
    Owned<JSCValue> enter;
};

// What a document's functions know: their page's channel, their document,
// and its URL as the document had it when it was made. (The frame's URL is
// no witness: while a navigation is on its way it names where the frame is
// going, not the document that is still there.)
struct DocumentHandle {
    std::shared_ptr<PageChannel> channel;
    std::uint64_t document;
    std::shared_ptr<std::string const> url;

    bool is_current() const { return channel->page != nullptr && channel->current == document; }
};

// A call on its way to the window: where its answer goes.
struct PendingCall {
    DocumentHandle caller;
    Owned<JSCValue> resolve;
    Owned<JSCValue> reject;
};

std::shared_ptr<PageChannel> channel_of(WebKitWebPage* page)
{
    auto const* held = static_cast<std::shared_ptr<PageChannel> const*>(g_object_get_data(G_OBJECT(page), kChannelKey));
    return held == nullptr ? nullptr : *held;
}

// Runs function(text, beside) in the channel's current document, through its
// entry; beside is the list of strings that travelled beside the text, or
// undefined when there are none.
void enter_with(PageChannel const& channel, JSCValue* function, GBytes* text, GVariant* beside = nullptr)
{
    if (!channel.enter) {
        return;
    }
    // Held while they run: the page's code may start a navigation.
    Owned<JSCValue> const enter(JSC_VALUE(g_object_ref(channel.enter.get())));
    Owned<JSCValue> const held(JSC_VALUE(g_object_ref(function)));
    auto* context = jsc_value_get_context(held.get());
    Owned<JSCValue> const value(jsc_value_new_string_from_bytes(context, text));
    Owned<JSCValue> const strings(beside == nullptr || g_variant_n_children(beside) == 0
            ? jsc_value_new_undefined(context)
            : jsc_value_new_array(context, G_TYPE_NONE));
    for (gsize i = 0; beside != nullptr && i < g_variant_n_children(beside); ++i) {
        GVariant* const element = g_variant_get_child_value(beside, i);
        OwnedBytes const bytes(g_variant_get_data_as_bytes(element));
        g_variant_unref(element);
        Owned<JSCValue> const string(jsc_value_new_string_from_bytes(context, bytes.get()));
        jsc_value_object_set_property_at_index(strings.get(), static_cast<guint>(i), string.get());
    }
    Owned<JSCValue> const ignored(jsc_value_function_call(enter.get(), JSC_TYPE_VALUE, held.get(), JSC_TYPE_VALUE,
        value.get(), JSC_TYPE_VALUE, strings.get(), G_TYPE_NONE));
}

void call_with_text(JSCValue* function, char const* text)
{
    Owned<JSCValue> const ignored(jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE));
}

// A string argument as a byte array of its UTF-8, exactly; null when the
// argument is not a string.
GVariant* string_bytes(JSCValue* value)
{
    if (jsc_value_is_string(value) == FALSE) {
        return nullptr;
    }
    OwnedBytes const bytes(jsc_value_to_string_as_bytes(value));
    return bytes ? g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE) : nullptr;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> const call(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    Owned<WebKitUserMessage> const reply(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    if (error != nullptr) {
        g_error_free(error);
    }
    // A document that has gone runs nothing more.
    if (!call->caller.is_current()) {
        return;
    }
    auto* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kReplyType)) == FALSE) {
        call_with_text(call->reject.get(), kRefused);
        return;
    }
    gboolean succeeded = FALSE;
    GVariant* text = nullptr;
    GVariant* beside = nullptr;
    g_variant_get(parameters, "(b@ay@aay)", &succeeded, &text, &beside);
    OwnedBytes const bytes(g_variant_get_data_as_bytes(text));
    g_variant_unref(text);
    enter_with(
        *call->caller.channel, succeeded != FALSE ? call->resolve.get() : call->reject.get(), bytes.get(), beside);
    g_variant_unref(beside);
}

// send(resolve, reject, command, argsText, beside...), from page_ipc.js;
// argsText is null for a bytes payload.
void on_send(GPtrArray* arguments, gpointer data)
{
    auto const& caller = *static_cast<DocumentHandle const*>(data);
    auto** values = reinterpret_cast<JSCValue**>(
        arguments->pdata); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): GPtrArray holds untyped pointers.
    if (arguments->len < 4 || jsc_value_is_function(values[0]) == FALSE || jsc_value_is_function(values[1]) == FALSE) {
        jsc_context_throw(jsc_context_get_current(), kMalformed);
        return;
    }
    auto* reject = values[1];
    if (!caller.is_current()) {
        call_with_text(reject, kRefused);
        return;
    }
    GVariantBuilder beside;
    g_variant_builder_init(&beside, G_VARIANT_TYPE("aay"));
    bool const bytes_payload = jsc_value_is_null(values[3]) != FALSE;
    std::array<GVariant*, 2> texts { string_bytes(values[2]),
        bytes_payload ? g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "null", 4, 1) : string_bytes(values[3]) };
    bool malformed = texts[0] == nullptr || texts[1] == nullptr;
    for (guint i = 4; i < arguments->len && !malformed; ++i) {
        if (auto* text = string_bytes(values[i]); text != nullptr) {
            g_variant_builder_add_value(&beside, text);
        } else {
            malformed = true;
        }
    }
    if (malformed) {
        for (auto* text : texts) {
            if (text != nullptr) {
                g_variant_unref(g_variant_ref_sink(text));
            }
        }
        g_variant_builder_clear(&beside);
        call_with_text(reject, kMalformed);
        return;
    }
    auto* page = caller.channel->page;
    auto* parameters = g_variant_new("(tssb@ay@ay@aay)", caller.document, caller.url->c_str(), beside_mark().c_str(),
        bytes_payload ? TRUE : FALSE, texts[0], texts[1], g_variant_builder_end(&beside));
    auto* pending = new PendingCall { caller, Owned<JSCValue>(JSC_VALUE(g_object_ref(values[0]))),
        Owned<JSCValue>(JSC_VALUE(g_object_ref(reject))) };
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(messages::kCall, parameters), nullptr, on_reply, pending);
}

// announce(deliver, enter), from page_ipc.js: when the document is made, and
// when it comes back from the back-forward cache.
void on_announce(GPtrArray* arguments, gpointer data)
{
    auto const& caller = *static_cast<DocumentHandle const*>(data);
    auto& channel = *caller.channel;
    auto** values = reinterpret_cast<JSCValue**>(
        arguments->pdata); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): GPtrArray holds untyped pointers.
    if (channel.page == nullptr || arguments->len < 2 || jsc_value_is_function(values[0]) == FALSE
        || jsc_value_is_function(values[1]) == FALSE) {
        return;
    }
    channel.current = caller.document;
    channel.deliver.reset(JSC_VALUE(g_object_ref(values[0])));
    channel.enter.reset(JSC_VALUE(g_object_ref(values[1])));
    webkit_web_page_send_message_to_view(channel.page,
        webkit_user_message_new(messages::kDocument, g_variant_new("(t)", caller.document)), nullptr, nullptr, nullptr);
}

void forget_handle(gpointer data) { delete static_cast<DocumentHandle*>(data); }

Owned<JSCValue> document_function(JSCContext* context, void (*callback)(GPtrArray*, gpointer), DocumentHandle handle)
{
    return Owned<JSCValue>(jsc_value_new_function_variadic(
        context, nullptr, G_CALLBACK(callback), new DocumentHandle(std::move(handle)), forget_handle, G_TYPE_NONE));
}

// A new window object in the main frame is a new top-level document: it
// gets its number and its page bridge before any of its scripts runs.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer /*data*/)
{
    if (webkit_frame_is_main_frame(frame) == FALSE) {
        return;
    }
    auto channel = channel_of(page);
    if (!channel) {
        return;
    }
    channel->current = next_document_number();
    channel->deliver.reset();
    channel->enter.reset();
    Owned<JSCContext> const context(webkit_frame_get_js_context_for_script_world(frame, world));
    DocumentHandle const handle { channel, channel->current,
        std::make_shared<std::string const>(document_url(context.get())) };
    auto const script = page_ipc_script();
    Owned<JSCValue> const setup(jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
    if (!setup || jsc_value_is_function(setup.get()) == FALSE) {
        g_warning("the page bridge script is not a function");
        return;
    }
    auto const send = document_function(context.get(), on_send, handle);
    auto const announce = document_function(context.get(), on_announce, handle);
    Owned<JSCValue> const done(jsc_value_function_call(setup.get(), JSC_TYPE_VALUE, send.get(), JSC_TYPE_VALUE,
        announce.get(), G_TYPE_STRING, beside_mark().c_str(), G_TYPE_NONE));
    if (auto* exception = jsc_context_get_exception(context.get()); exception != nullptr) {
        g_warning("the page bridge did not start: %s", jsc_exception_get_message(exception));
        jsc_context_clear_exception(context.get());
    }
}

// Host events, for the document they name if it is still the current one.
gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer /*data*/)
{
    if (std::string_view(webkit_user_message_get_name(message)) != messages::kEvent) {
        return FALSE;
    }
    auto const channel = channel_of(page);
    auto* parameters = webkit_user_message_get_parameters(message);
    if (!channel || !channel->enter || parameters == nullptr
        || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kEventType)) == FALSE) {
        return TRUE;
    }
    std::uint64_t document = 0;
    GVariant* text = nullptr;
    g_variant_get(parameters, "(t@ay)", &document, &text);
    OwnedBytes const bytes(g_variant_get_data_as_bytes(text));
    g_variant_unref(text);
    if (document == channel->current) {
        enter_with(*channel, channel->deliver.get(), bytes.get());
    }
    return TRUE;
}

void forget_channel(gpointer data)
{
    auto* held = static_cast<std::shared_ptr<PageChannel>*>(data);
    (*held)->page = nullptr;
    (*held)->deliver.reset();
    (*held)->enter.reset();
    delete held;
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/)
{
    auto channel = std::make_shared<PageChannel>();
    channel->page = page;
    g_object_set_data_full(
        G_OBJECT(page), kChannelKey, new std::shared_ptr<PageChannel>(std::move(channel)), forget_channel);
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

} // namespace

std::string document_url(JSCContext* context)
{
    Owned<JSCValue> const global(jsc_context_get_global_object(context));
    Owned<JSCValue> const document(jsc_value_object_get_property(global.get(), "document"));
    Owned<JSCValue> const url(document ? jsc_value_object_get_property(document.get(), "URL") : nullptr);
    if (!url || jsc_value_is_string(url.get()) == FALSE) {
        return {};
    }
    char* text = jsc_value_to_string(url.get());
    std::string copy(text);
    g_free(text);
    return copy;
}

void install_page_channels(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}

} // namespace orvix::web_extension
