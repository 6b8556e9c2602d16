# Fails when a file of a lower layer includes a header of a layer above it:
# text sees only text; model sees text and model; plot sees text and plot;
# solver sees text, model and solver; zarnel (the library's public face)
# sees text, model, solver, fit, uncertainty and its own; fit, dose and
# uncertainty each see text, model, solver and themselves. The driver may include anything.
#
#   cmake -DSOURCE_DIR=<src> -P include_direction.cmake
cmake_minimum_required(VERSION 3.20)

set(allowed_text text)
set(allowed_model text model)
set(allowed_plot text plot)
set(allowed_solver text model solver)
set(allowed_zarnel text model solver fit uncertainty zarnel)
set(allowed_fit text model solver fit)
set(allowed_dose text model solver dose)
set(allowed_uncertainty text model solver uncertainty)

set(violations "")
foreach(layer text model plot solver zarnel fit dose uncertainty)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${layer})
        file(RELATIVE_PATH name ${SOURCE_DIR}/.. ${file})
        string(REPLACE ";" ", " layers "${allowed_${layer}}")
        string(APPEND violations "  ${name}: ${line} (${layer} may include ${layers})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes that point up:\n${violations}")
endif()
message(STATUS "Every include of text, model, plot, solver, zarnel, fit, dose and uncertainty points down")
