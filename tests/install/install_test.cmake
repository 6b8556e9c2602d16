# Installs ZARNEL into a prefix of its own, builds the program of
# consumer/ against the installed package (find_package(zarnel)), and
# checks that its tables are those of `zarnel solve` to the last digit: for
# a TOML model, and for a legacy model read from its working directory
# against the file `zarnel convert` writes of it. The installed program
# draws a diagram and a chart as PNG files and samples on two threads (its
# drawing and threading modules are loaded from the installed library
# folder).
#
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DWORK_DIR=<scratch>
#         -DZARNEL=<zarnel executable> -DGENERATOR=<generator>
#         -DCXX=<compiler> -P install_test.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: status ${status}\n${out}${err}")
  endif()
endfunction()

# The same bytes in two files, or the first line where they differ.
function(expect_same_file got want)
  file(READ ${got} got_text)
  file(READ ${want} want_text)
  if(NOT got_text STREQUAL want_text)
    string(REPLACE "\n" ";" got_lines "${got_text}")
    string(REPLACE "\n" ";" want_lines "${want_text}")
    list(LENGTH want_lines count)
    foreach(i RANGE ${count})
      list(GET got_lines ${i} a)
      list(GET want_lines ${i} b)
      if(NOT a STREQUAL b)
        message(FATAL_ERROR "${got} and ${want} differ at line ${i}:\n${a}\n${b}")
      endif()
    endforeach()
    message(FATAL_ERROR "${got} and ${want} differ")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
set(program ${WORK_DIR}/consumer/solve_model)

# A TOML model of the examples.
set(model ${SOURCE_DIR}/examples/models/sr90_y90_ingestion.toml)
execute_process(COMMAND ${program} ${model} OUTPUT_FILE ${WORK_DIR}/library.csv
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "solve_model ${model}: status ${status}")
endif()
run(${ZARNEL} solve ${model} -o ${WORK_DIR}/command.csv)
expect_same_file(${WORK_DIR}/library.csv ${WORK_DIR}/command.csv)

# A legacy model of the examples, read from its working directory.
execute_process(COMMAND ${program} --legacy ${SOURCE_DIR}/examples cs137_ingestion
                OUTPUT_FILE ${WORK_DIR}/library-legacy.csv RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "solve_model --legacy: status ${status}")
endif()
run(${ZARNEL} convert -C ${SOURCE_DIR}/examples input/cs137_ingestion.inp
    -o ${WORK_DIR}/cs137.toml)
run(${ZARNEL} solve ${WORK_DIR}/cs137.toml -o ${WORK_DIR}/command-legacy.csv)
expect_same_file(${WORK_DIR}/library-legacy.csv ${WORK_DIR}/command-legacy.csv)
message(STATUS "The installed library gives the numbers of zarnel solve")

# The installed program finds its drawing module: a PNG diagram and chart.
run(${prefix}/bin/zarnel graph ${model} -o ${WORK_DIR}/model.png)
run(${prefix}/bin/zarnel solve ${model} -o ${WORK_DIR}/installed.csv -o ${WORK_DIR}/chart.png
    --plot Sr-90:body)
foreach(image model.png chart.png)
  file(READ ${WORK_DIR}/${image} signature LIMIT 4 HEX)
  if(NOT signature STREQUAL "89504e47")
    message(FATAL_ERROR "the installed program's ${image} is no PNG file")
  endif()
endforeach()
message(STATUS "The installed program draws with its drawing module")

# ... and its threading module: a sample on two threads says nothing of
# running on one.
execute_process(COMMAND ${prefix}/bin/zarnel sample
                        ${SOURCE_DIR}/examples/models/cs137_ba137m_ingestion_uncertain.toml
                        -n 16 --threads 2 -o ${WORK_DIR}/bands.csv
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status EQUAL 0 OR err MATCHES "one thread")
  message(FATAL_ERROR "zarnel sample --threads 2: status ${status}\n${err}")
endif()
message(STATUS "The installed program runs on threads with its threading module")
