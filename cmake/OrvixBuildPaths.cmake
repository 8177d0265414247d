# Paths that tests and benchmarks need at run time (the shell executable, the
# test web app, the conformance data, the build tree), given to a target as
# compile definitions relative to the folder its executable is written to.
# No absolute path of the checkout reaches the compiler that way, so a clone
# in another folder compiles to the same objects and the compiler cache
# serves them. The code turns them back into paths with
# orvix::test_support::from_executable (tests/support/build_paths.hpp).
#
#   orvix_target_paths(<target> <NAME> <path> [<NAME> <path>]...)
#
# A path may be a generator expression, such as $<TARGET_FILE:other>.
function(orvix_target_paths target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "orvix_target_paths(${target}) takes pairs of a name and a path")
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    math(EXPR value_index "${index} + 1")
    list(GET pairs ${index} name)
    list(GET pairs ${value_index} path)
    target_compile_definitions(${target} PRIVATE
      "${name}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
  endforeach()
  target_link_libraries(${target} PRIVATE orvix_test_support)
endfunction()
