# One place for the compile options of every target: warnings, exact
# floating point (no contraction into fused multiply-add, no fast-math,
# no host-specific instruction sets) and the optional sanitizers.
function(zarnel_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  endif()
  if(ZARNEL_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ZARNEL_FUZZ)
    # Coverage for libFuzzer in every library; a sanitizer report stops the
    # run so that the fuzzer keeps the input.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library made of every .cpp directly in DIR (subdirectories are separate
# libraries).
function(zarnel_library target dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  zarnel_set_options(${target})
endfunction()
