# Warnings as errors on our own targets. Third-party headers (GTK, WebKit,
# GLib, ICU, GoogleTest) come in as system headers and are not judged.

function(orvix_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wconversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
endfunction()
