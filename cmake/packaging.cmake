# What `cmake --install` puts where, and the Debian package that CPack makes of it (`cpack -G DEB` in the
# build folder). The package depends on the runtime and the launcher of the MPI the build found, so that
# it runs as installed; nothing the tests use goes in.
include(GNUInstallDirs)

if(LITE_MPI_FLAVOUR STREQUAL "openmpi")
  set(lite_package_name lite-benchmarks)
  set(lite_other_package_name lite-benchmarks-mpich)
  set(lite_mpi_launcher_package openmpi-bin)
else()
  set(lite_package_name lite-benchmarks-mpich)
  set(lite_other_package_name lite-benchmarks)
  set(lite_mpi_launcher_package mpich)
endif()
set(lite_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${lite_package_name})

install(TARGETS processors_lite memory_lite lite_report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The batch scripts find lite_job.sh beside them; `lite_report show --help` names the JSON schema.
install(FILES README.md contrib/slurm/lite_benchmark.sbatch contrib/slurm/lite_weekly.sbatch
              contrib/slurm/lite_job.sh contrib/hostfile.example report/lite_report.schema.json
        DESTINATION ${lite_doc_dir})
install(PROGRAMS contrib/slurm/lite_week DESTINATION ${lite_doc_dir})
install(DIRECTORY docs DESTINATION ${lite_doc_dir} FILES_MATCHING PATTERN "*.md")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${lite_package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "MPI benchmarks of a cluster's processors and memory, and a reader of their results")
set(CPACK_PACKAGE_CONTACT "lite benchmarks maintainers <lite-benchmarks@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The MPI library and the C++ runtime come from the programs' own links (dpkg-shlibdeps); the launcher
# is no library of theirs, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${lite_mpi_launcher_package})
# Both packages install the same programs.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${lite_other_package_name})
include(CPack)
