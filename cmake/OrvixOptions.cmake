# Build options. The app URLs are defined here once; everything that needs
# them (navigation, configuration, access rules, loader page, content security
# policy) takes them from the generated build configuration header.

set(ORVIX_PRODUCTION_URL "https://app.orvix.example/app"
    CACHE STRING "The production app URL (https, path /app)")
set(ORVIX_STAGING_URL "https://staging.orvix.example/app"
    CACHE STRING "The staging app URL (https, path /app)")

option(ORVIX_BUILD_DESKTOP "Build the desktop application (needs GTK 3 and WebKit2GTK 4.1)" ON)
option(ORVIX_BUILD_E2E "Build the end-to-end tests (for app URLs on the loopback test web app)" OFF)
option(ORVIX_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(ORVIX_BUILD_BENCH "Build the benchmarks" ON)
option(ORVIX_PLAIN_WEB_EXTENSION
  "In a sanitizer build, build the web-process extension without sanitizers, so that web processes can load it" OFF)

foreach(url_option ORVIX_PRODUCTION_URL ORVIX_STAGING_URL)
  if(NOT ${url_option} MATCHES "^https?://[^/]+/")
    message(FATAL_ERROR "${url_option} must be an absolute http(s) URL with a path, not '${${url_option}}'")
  endif()
endforeach()
