/*
 * Builds the exact bytes of the bridge's HTTP replies: response_text puts a status line, using
 * reason_phrase, ahead of fixed JSON, length and close headers and the body, while error_body
 * makes the compact JSON body that error replies carry.
 */
#include "core/src/mcp/host/http_response.hpp"

#include <nlohmann/json.hpp>

namespace orvix::mcp::host {

std::string_view reason_phrase(unsigned status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    // Any status not listed here, 200 included, is sent with "OK"; 500 would also read "500 OK".
    default:
        return "OK";
    }
}

std::string response_text(unsigned status, std::string_view body)
{
    std::string text = "HTTP/1.1 ";
    text += std::to_string(status);
    text += ' ';
    text += reason_phrase(status);
    text += "\r\nContent-Type: application/json\r\nContent-Length: ";
    // The length counts the body's bytes, so the body "{}" gives "Content-Length: 2".
    text += std::to_string(body.size());
    text += "\r\nConnection: close\r\n\r\n";
    text += body;
    return text;
}

std::string error_body(std::string_view code, std::string_view message)
{
    // nlohmann's object keeps its members sorted by name, which is the order the bridge promises.
    nlohmann::json const body { { "code", code }, { "message", message }, { "ok", false } };
    return body.dump();
}

} // namespace orvix::mcp::host
