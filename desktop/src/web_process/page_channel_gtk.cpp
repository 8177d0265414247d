#include "desktop/src/platform/long_strings.hpp"
#include "desktop/src/platform/message_files.hpp"
#include "desktop/src/platform/page_channel_messages.hpp"
#include "desktop/src/web_process/page_channel.hpp"
#include "desktop/src/web_process/page_channel_script.hpp"
#include "desktop/src/web_process/page_strings.hpp"
#include "desktop/src/web_process/webkit_ref_ptr.hpp"

#include <gio/gunixfdlist.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/random.h>
#include <vector>

namespace orvix::web_process {
namespace {

namespace messages = orvix::platform::page_channel_messages;

constexpr char const* kChannelKey = "orvix-page-channel";
using messages::kMalformed;
using messages::kRefused;

using platform::GBytesPtr;
using platform::GCharPtr;
using platform::GErrorPtr;
using platform::GRefPtr;
using platform::GVariantPtr;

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

// The long-string mark of this process: 128 random bits in hexadecimal.
std::string const& long_string_mark()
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
    // The current document's functions that take host events and replies,
    // and the one through which they enter it. Held for that document only,
    // so that documents left behind can be collected.
    GRefPtr<JSCValue> deliver;
    GRefPtr<JSCValue> settle;
    GRefPtr<JSCValue> enter;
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

// A call on its way to the window: the document that made it and the
// number by which that document knows it.
struct PendingCall {
    DocumentHandle caller;
    double id = 0;
};

std::shared_ptr<PageChannel> channel_of(WebKitWebPage* page)
{
    auto const* held = static_cast<std::shared_ptr<PageChannel> const*>(g_object_get_data(G_OBJECT(page), kChannelKey));
    return held == nullptr ? nullptr : *held;
}

// Runs function(arguments...) in the channel's current document, through its entry.
void enter_with(PageChannel const& channel, JSCValue* function, std::initializer_list<JSCValue*> arguments)
{
    if (!channel.enter) {
        return;
    }
    // Held while they run: the page's code may start a navigation.
    GRefPtr<JSCValue> const enter(JSC_VALUE(g_object_ref(channel.enter.get())));
    GRefPtr<JSCValue> const held(JSC_VALUE(g_object_ref(function)));
    std::vector<JSCValue*> parameters { held.get() };
    parameters.insert(parameters.end(), arguments);
    GRefPtr<JSCValue> const ignored(
        jsc_value_function_callv(enter.get(), static_cast<guint>(parameters.size()), parameters.data()));
}

// The long strings of a message, from its file, as a list for
// the page; undefined when there are none, null when the file is not as
// the message says.
GRefPtr<JSCValue> long_strings_of(JSCContext* context, WebKitUserMessage* message, GVariant* lengths)
{
    gsize count = 0;
    auto const* data = static_cast<std::uint64_t const*>(g_variant_get_fixed_array(lengths, &count, sizeof(guint64)));
    if (count == 0) {
        return GRefPtr<JSCValue>(jsc_value_new_undefined(context));
    }
    auto strings = platform::LongStrings::receive(
        platform::take_files(webkit_user_message_get_fd_list(message)), std::span(data, count));
    if (!strings) {
        return GRefPtr<JSCValue>(jsc_value_new_null(context));
    }
    GRefPtr<JSCValue> list(jsc_value_new_array(context, G_TYPE_NONE));
    for (std::size_t i = 0; i < count; ++i) {
        auto const text = (**strings)[i];
        // The string is copied into the page as it is made; the bytes need not outlive the call.
        GBytesPtr const bytes(g_bytes_new_static(text.data(), text.size()));
        GRefPtr<JSCValue> const string(jsc_value_new_string_from_bytes(context, bytes.get()));
        jsc_value_object_set_property_at_index(list.get(), static_cast<guint>(i), string.get());
    }
    return list;
}

// A byte array that takes the text over without a copy.
GVariant* take_bytes(std::string text)
{
    auto* owned = new std::string(std::move(text));
    GBytesPtr const bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> const call(static_cast<PendingCall*>(data));
    // A message that could not be sent or answered refuses the call below.
    GError* error = nullptr;
    GRefPtr<WebKitUserMessage> const reply(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    GErrorPtr const ignored(error);
    // A document that has gone runs nothing more.
    auto const& channel = *call->caller.channel;
    if (!call->caller.is_current() || !channel.settle) {
        return;
    }
    auto* context = jsc_value_get_context(channel.settle.get());
    GRefPtr<JSCValue> const id(jsc_value_new_number(context, call->id));
    auto* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    auto const refuse = [&] {
        GRefPtr<JSCValue> const refused(jsc_value_new_boolean(context, FALSE));
        GRefPtr<JSCValue> const text(jsc_value_new_string(context, kRefused));
        enter_with(channel, channel.settle.get(), { id.get(), refused.get(), text.get() });
    };
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kReplyType)) == FALSE) {
        refuse();
        return;
    }
    gboolean succeeded = FALSE;
    GVariant* text = nullptr;
    GVariant* lengths = nullptr;
    g_variant_get(parameters, "(b@ay@at)", &succeeded, &text, &lengths);
    GVariantPtr const held_text(text);
    GVariantPtr const held_lengths(lengths);
    GBytesPtr const bytes(g_variant_get_data_as_bytes(text));
    auto const long_strings = long_strings_of(context, reply.get(), lengths);
    if (jsc_value_is_null(long_strings.get()) != FALSE) {
        refuse();
        return;
    }
    GRefPtr<JSCValue> const outcome(jsc_value_new_boolean(context, succeeded));
    GRefPtr<JSCValue> const value(jsc_value_new_string_from_bytes(context, bytes.get()));
    enter_with(channel, channel.settle.get(), { id.get(), outcome.get(), value.get(), long_strings.get() });
}

// Throws text as the page's exception and gives undefined.
JSValueRef thrown(JSContextRef context, char const* text, JSValueRef* exception)
{
    auto* const string = JSStringCreateWithUTF8CString(text);
    *exception = JSValueMakeString(context, string);
    JSStringRelease(string);
    return JSValueMakeUndefined(context);
}

// send(id, command, argsText, longStrings...), from page_channel.js: carries one call
// to the window, whose reply settles call id. argsText is null for a bytes
// payload; each long string comes as the list of its pieces, and they
// travel in a sealed file. Throws the text of the refusal.
JSValueRef on_send(JSContextRef context, JSObjectRef function, JSObjectRef /*self*/, size_t count,
    JSValueRef const arguments[], // NOLINT(*-avoid-c-arrays): JavaScriptCore's callback signature.
    JSValueRef* exception)
{
    auto const* caller = static_cast<DocumentHandle const*>(JSObjectGetPrivate(function));
    auto const args_list = std::span(arguments, count);
    if (caller == nullptr || count < 3 || !JSValueIsNumber(context, args_list[0])) {
        return thrown(context, kMalformed, exception);
    }
    if (!caller->is_current()) {
        return thrown(context, kRefused, exception);
    }
    bool const bytes_payload = JSValueIsNull(context, args_list[2]);
    auto const command = page_string(context, args_list[1]);
    auto const args = bytes_payload ? std::optional<std::string>("null") : page_string(context, args_list[2]);
    if (!command || !args) {
        return thrown(context, kMalformed, exception);
    }
    GVariantBuilder lengths;
    g_variant_builder_init(&lengths, G_VARIANT_TYPE("at"));
    GRefPtr<GUnixFDList> files;
    if (count > 3) {
        auto writer = platform::LongStringsWriter::create();
        for (std::size_t i = 3; writer && i < count; ++i) {
            if (auto appended = append_page_string(context, args_list[i], *writer); !appended) {
                g_variant_builder_clear(&lengths);
                return thrown(context,
                    appended.error() == platform::LongStringsError::Malformed ? kMalformed : kRefused, exception);
            }
        }
        auto sealed = writer ? std::move(*writer).seal() : std::unexpected(writer.error());
        if (!sealed) {
            g_variant_builder_clear(&lengths);
            return thrown(context, kRefused, exception);
        }
        for (auto const length : sealed->lengths) {
            g_variant_builder_add(&lengths, "t", length);
        }
        int const file = sealed->file.release();
        files.reset(g_unix_fd_list_new_from_array(&file, 1));
    }
    auto* parameters
        = g_variant_new("(tssb@ay@ay@at)", caller->document, caller->url->c_str(), long_string_mark().c_str(),
            bytes_payload ? TRUE : FALSE, take_bytes(*command), take_bytes(*args), g_variant_builder_end(&lengths));
    auto* message = files ? webkit_user_message_new_with_fd_list(messages::kCall, parameters, files.get())
                          : webkit_user_message_new(messages::kCall, parameters);
    webkit_web_page_send_message_to_view(caller->channel->page, message, nullptr, on_reply,
        new PendingCall { *caller, JSValueToNumber(context, args_list[0], nullptr) });
    return JSValueMakeUndefined(context);
}

void forget_sender(JSObjectRef object) { delete static_cast<DocumentHandle*>(JSObjectGetPrivate(object)); }

// The document's send function, made through JavaScriptCore's C API so that
// it receives the page's strings as they are (page_strings.hpp). The GLib
// API cannot wrap a value made that way, so the function is handed over
// through a property of the window object that lives only while the
// bridge is set up, before any script of the page runs.
GRefPtr<JSCValue> sender(WebKitFrame* frame, WebKitScriptWorld* world, JSCContext* context, DocumentHandle handle)
{
    static auto* const kind = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "send";
        definition.callAsFunction = on_send;
        definition.finalize = forget_sender;
        return JSClassCreate(&definition);
    }();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* const global_context = webkit_frame_get_javascript_context_for_script_world(frame, world);
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto* const function = JSObjectMake(global_context, kind, new DocumentHandle(std::move(handle)));
    // Named by the mark, which no page knows.
    auto* const name = JSStringCreateWithUTF8CString(long_string_mark().c_str());
    JSObjectSetProperty(global_context, JSContextGetGlobalObject(global_context), name, function,
        kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(name);
    GRefPtr<JSCValue> const global(jsc_context_get_global_object(context));
    GRefPtr<JSCValue> send(jsc_value_object_get_property(global.get(), long_string_mark().c_str()));
    jsc_value_object_delete_property(global.get(), long_string_mark().c_str());
    return send;
}

// announce(deliver, settle, enter), from page_channel.js: when the document is
// made, and when it comes back from the back-forward cache.
void on_announce(GPtrArray* arguments, gpointer data)
{
    auto const& caller = *static_cast<DocumentHandle const*>(data);
    auto& channel = *caller.channel;
    auto** values = reinterpret_cast<JSCValue**>(
        arguments->pdata); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): GPtrArray holds untyped pointers.
    if (channel.page == nullptr || arguments->len < 3 || jsc_value_is_function(values[0]) == FALSE
        || jsc_value_is_function(values[1]) == FALSE || jsc_value_is_function(values[2]) == FALSE) {
        return;
    }
    channel.current = caller.document;
    channel.deliver.reset(JSC_VALUE(g_object_ref(values[0])));
    channel.settle.reset(JSC_VALUE(g_object_ref(values[1])));
    channel.enter.reset(JSC_VALUE(g_object_ref(values[2])));
    webkit_web_page_send_message_to_view(channel.page,
        webkit_user_message_new(messages::kDocument, g_variant_new("(t)", caller.document)), nullptr, nullptr, nullptr);
}

void forget_handle(gpointer data) { delete static_cast<DocumentHandle*>(data); }

GRefPtr<JSCValue> document_function(JSCContext* context, void (*callback)(GPtrArray*, gpointer), DocumentHandle handle)
{
    return GRefPtr<JSCValue>(jsc_value_new_function_variadic(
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
    channel->settle.reset();
    channel->enter.reset();
    GRefPtr<JSCContext> const context(webkit_frame_get_js_context_for_script_world(frame, world));
    DocumentHandle const handle { channel, channel->current,
        std::make_shared<std::string const>(document_url(context.get())) };
    auto const script = page_channel_script();
    GRefPtr<JSCValue> const setup(
        jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
    if (!setup || jsc_value_is_function(setup.get()) == FALSE) {
        g_warning("the page bridge script is not a function");
        return;
    }
    auto const send = sender(frame, world, context.get(), handle);
    auto const announce = document_function(context.get(), on_announce, handle);
    GRefPtr<JSCValue> const done(
        jsc_value_function_call(setup.get(), JSC_TYPE_VALUE, send.get(), JSC_TYPE_VALUE, announce.get(), G_TYPE_STRING,
            long_string_mark().c_str(), G_TYPE_UINT, static_cast<guint>(messages::kLongStringLength), G_TYPE_NONE));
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
    GVariantPtr const held_text(text);
    GBytesPtr const bytes(g_variant_get_data_as_bytes(text));
    if (document == channel->current) {
        GRefPtr<JSCValue> const value(
            jsc_value_new_string_from_bytes(jsc_value_get_context(channel->deliver.get()), bytes.get()));
        enter_with(*channel, channel->deliver.get(), { value.get() });
    }
    return TRUE;
}

void forget_channel(gpointer data)
{
    auto* held = static_cast<std::shared_ptr<PageChannel>*>(data);
    (*held)->page = nullptr;
    (*held)->deliver.reset();
    (*held)->settle.reset();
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
    GRefPtr<JSCValue> const global(jsc_context_get_global_object(context));
    GRefPtr<JSCValue> const document(jsc_value_object_get_property(global.get(), "document"));
    GRefPtr<JSCValue> const url(document ? jsc_value_object_get_property(document.get(), "URL") : nullptr);
    if (!url || jsc_value_is_string(url.get()) == FALSE) {
        return {};
    }
    GCharPtr const text(jsc_value_to_string(url.get()));
    return text.get();
}

void install_page_channels(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}

} // namespace orvix::web_process
