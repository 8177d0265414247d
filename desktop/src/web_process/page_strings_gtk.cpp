#include "core/src/system/utf16_to_utf8.hpp"
#include "desktop/src/web_process/page_strings.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>

namespace orvix::web_process {
namespace {

struct StringRelease {
    void operator()(OpaqueJSString* string) const { JSStringRelease(string); }
};
using OwnedString = std::unique_ptr<OpaqueJSString, StringRelease>;

// The string's characters, valid while the string lives. An 8-bit string is
// widened into a copy that the string keeps; a 16-bit one is its own.
std::span<std::uint16_t const> units_of(JSStringRef string)
{
    static_assert(std::is_same_v<JSChar, std::uint16_t>);
    return { JSStringGetCharactersPtr(string), JSStringGetLength(string) };
}

using Written = std::expected<void, platform::LongStringsError>;

// Converts and writes a string's pieces on a thread of its own while the
// caller reads the next piece out of JavaScriptCore, which takes about as
// long. One piece at a time: the caller keeps the piece's string alive, and
// releases it on its own thread, until wait() says it is written.
class PieceWriter {
public:
    explicit PieceWriter(platform::LongStringsWriter& writer)
        : m_writer(writer)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (std::system_error const&) {
            // No thread to be had: the pieces are written on the caller's.
            m_on_caller = true;
        }
    }
    PieceWriter(PieceWriter const&) = delete;
    PieceWriter& operator=(PieceWriter const&) = delete;
    PieceWriter(PieceWriter&&) = delete;
    PieceWriter& operator=(PieceWriter&&) = delete;
    ~PieceWriter()
    {
        if (m_thread.joinable()) {
            {
                std::scoped_lock const lock(m_mutex);
                m_ending = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
    }

    void write(std::span<std::uint16_t const> units)
    {
        if (m_on_caller) {
            m_result = m_result ? m_writer.append_utf16(units) : m_result;
            return;
        }
        {
            std::scoped_lock const lock(m_mutex);
            m_piece = units;
        }
        m_changed.notify_all();
    }

    // Waits until the piece given last is written, and gives what became of
    // the pieces so far.
    Written wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_piece; });
        return m_result;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_piece || m_ending; });
            if (!m_piece) {
                return;
            }
            auto const units = *m_piece;
            lock.unlock();
            auto result = m_result ? m_writer.append_utf16(units) : m_result;
            lock.lock();
            m_result = result;
            m_piece.reset();
            m_changed.notify_all();
        }
    }

    platform::LongStringsWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::span<std::uint16_t const>> m_piece;
    Written m_result;
    bool m_ending = false;
    bool m_on_caller = false;
    std::thread m_thread;
};

OwnedString string_of(JSContextRef context, JSValueRef value)
{
    if (!JSValueIsString(context, value)) {
        return nullptr;
    }
    return OwnedString(JSValueToStringCopy(context, value, nullptr));
}

} // namespace

std::optional<std::string> page_string(JSContextRef context, JSValueRef value)
{
    auto const string = string_of(context, value);
    if (!string) {
        return std::nullopt;
    }
    auto const units = units_of(string.get());
    std::string text(system::max_utf8_length(units.size()), '\0');
    auto const written = system::utf16_to_utf8(units, text.data());
    if (!written) {
        return std::nullopt;
    }
    text.resize(*written);
    return text;
}

std::expected<void, platform::LongStringsError> append_page_string(
    JSContextRef context, JSValueRef pieces, platform::LongStringsWriter& writer)
{
    auto* const list = JSValueIsArray(context, pieces) ? JSValueToObject(context, pieces, nullptr) : nullptr;
    if (list == nullptr) {
        return std::unexpected(platform::LongStringsError::Malformed);
    }
    PieceWriter helper(writer);
    OwnedString writing;
    for (unsigned index = 0;; ++index) {
        JSValueRef const piece = JSObjectGetPropertyAtIndex(context, list, index, nullptr);
        if (piece == nullptr || JSValueIsUndefined(context, piece)) {
            break;
        }
        auto string = string_of(context, piece);
        auto const units = string ? units_of(string.get()) : std::span<std::uint16_t const> {};
        auto const before = helper.wait();
        writing.reset();
        if (!before || !string) {
            return before ? std::unexpected(platform::LongStringsError::Malformed) : before;
        }
        writing = std::move(string);
        helper.write(units);
    }
    if (auto const last = helper.wait(); !last) {
        return last;
    }
    writer.end_string();
    return {};
}

} // namespace orvix::web_process
