/*
 * Scans the text once, tracking the bracket depth and whether it is inside a string, and stops at
 * the first opening bracket that passes the limit.
 */
#include "core/src/system/json_depth.hpp"

namespace orvix::system {

bool json_nests_deeper_than(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char const c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With limit 1, "[[" returns true at the second bracket, while "[][]" never passes
            // depth 1.
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace orvix::system
