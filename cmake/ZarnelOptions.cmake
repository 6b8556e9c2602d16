# One place for the compile options of every target: warnings (errors with
# ZARNEL_WERROR, as in CI), exact floating point (no contraction into fused
# multiply-add, no fast-math, no host-specific instruction sets) and the
# optional sanitizers.
function(zarnel_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic -ffp-contract=off)
  if(ZARNEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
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
# libraries). Its headers are included by their path below src/
# ("text/screen.h"), but src/ itself is no include folder: each library gets
# a folder of its own in the build tree that holds links to its own headers
# only, and passes it on to the targets that link it. So a file sees the
# headers of its own library and of the libraries it links, and an include
# of any other (a layer above it) does not compile.
function(zarnel_library target dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR}/src ${dir})
  set(include_dir ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${include_dir})
  file(MAKE_DIRECTORY ${include_dir}/${layer})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${include_dir}/${layer}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${include_dir})
  zarnel_set_options(${target})
endfunction()
