# Which MPI the build found, Open MPI or MPICH (or an MPI derived from MPICH), and its launcher:
# LITE_MPI_FLAVOUR (openmpi or mpich) and LITE_MPI_LAUNCHER. The launcher is looked for beside the compiler
# wrapper, by the MPI's own name first: where Debian has both MPIs installed, the plain mpirun and mpiexec
# point to one of them, whichever MPI the build uses.
include(CheckCXXSymbolExists)
set(CMAKE_REQUIRED_LIBRARIES MPI::MPI_CXX)
check_cxx_symbol_exists(OPEN_MPI mpi.h LITE_MPI_IS_OPENMPI)
check_cxx_symbol_exists(MPICH_VERSION mpi.h LITE_MPI_IS_MPICH)
unset(CMAKE_REQUIRED_LIBRARIES)

if(LITE_MPI_IS_OPENMPI)
  set(LITE_MPI_FLAVOUR openmpi)
  set(launcher_names mpirun.openmpi mpirun)
elseif(LITE_MPI_IS_MPICH)
  set(LITE_MPI_FLAVOUR mpich)
  set(launcher_names mpiexec.mpich mpiexec.hydra mpiexec)
else()
  message(FATAL_ERROR "The MPI found (${MPI_CXX_COMPILER}) is neither Open MPI nor MPICH")
endif()
get_filename_component(mpi_compiler_dir "${MPI_CXX_COMPILER}" DIRECTORY)
find_program(LITE_MPI_LAUNCHER NAMES ${launcher_names} HINTS "${mpi_compiler_dir}" REQUIRED
             DOC "The launcher of the MPI the build uses")
message(STATUS "MPI: ${LITE_MPI_FLAVOUR}, launcher ${LITE_MPI_LAUNCHER}")

# What scripts/mpi_launcher.sh needs to speak to that MPI, for the tests that run it.
set(LITE_MPI_ENVIRONMENT LITE_MPI=${LITE_MPI_FLAVOUR} LITE_MPI_LAUNCHER=${LITE_MPI_LAUNCHER})

# lite_mpi_words(VAR REQUEST...): the words that scripts/mpi_launcher.sh prints for the requests
# (`command ...` or `options ...`), as one string of shell words.
function(lite_mpi_words var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${LITE_MPI_ENVIRONMENT}
                          bash ${PROJECT_SOURCE_DIR}/scripts/mpi_launcher.sh ${ARGN}
                  OUTPUT_VARIABLE words RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/mpi_launcher.sh ${ARGN} failed")
  endif()
  set(${var} "${words}" PARENT_SCOPE)
endfunction()
