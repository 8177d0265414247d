# Warnings as errors on our own targets. Third-party headers (GTK, WebKit,
# GLib, ICU, GoogleTest) come in as system headers and are not judged.

function(orvix_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wconversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Woverloaded-virtual -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports impossible overlaps in std::string concatenation at -O3
    # (GCC bug 105329); clang still checks the same code.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
