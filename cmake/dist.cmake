# Makes the source release NAME.tar.gz, and NAME.tar.gz.sha256 beside it, in
# OUTPUT, from the commit checked out in SOURCE: every file git tracks there,
# in a folder NAME, with the commit's time on each and in
# cmake/archived-commit, and its place in the history in archived-place
# beside it. NAME is PACKAGE-VERSION on the commit tagged vVERSION, and
# names the commit on any other (cmake/version.cmake), as it is checked out
# when dist runs. Nothing of the caller's git settings, umask or clock goes
# into it, so the same commit gives the same bytes in any clone.
#
# A commit that is not the tag vVERSION is packed all the same, with a
# warning.
#
#     cmake -D SOURCE=DIR -D PACKAGE=triangles -D VERSION=1.0.0 -D OUTPUT=DIR -P cmake/dist.cmake
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
build_version("${SOURCE}" "${VERSION}" named)
set(NAME "${PACKAGE}-${named}")
set(tarball "${OUTPUT}/${NAME}.tar.gz")

git_checkout_commit("${SOURCE}" commit)
if(NOT commit)
    message(FATAL_ERROR "dist: ${SOURCE} is not a git clone; a release is made from one")
endif()
# In a clone the version names the commit exactly where it is not the tag.
if(NOT named STREQUAL VERSION)
    message(WARNING "dist: the commit ${commit} is not the tag v${VERSION}, "
        "and its release is named for it, ${NAME}")
endif()
execute_process(COMMAND git status --porcelain --untracked-files=no
    WORKING_DIRECTORY "${SOURCE}" OUTPUT_VARIABLE changed)
if(changed)
    message(WARNING "dist: changes not committed are not in the release:\n${changed}")
endif()

# The commit's place in the history, which the tarball cannot count, goes
# into it as archived-place beside cmake/archived-commit (git archive
# --add-file, git 2.35 on), dated as every file is, by the commit.
history_place("${SOURCE}" place)
if(NOT place)
    message(FATAL_ERROR "dist: cannot count the commits of ${SOURCE}, above")
endif()
set(place_file "${OUTPUT}/archived-place")
file(WRITE "${place_file}" "${place}\n")
file(CHMOD "${place_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# git archive writes the files' modes by tar.umask, and their contents with
# the line ends and attributes of the commit alone once the caller's own
# settings are set aside.
execute_process(
    COMMAND git -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf
            -c core.attributesFile=/dev/null
            archive --format=tar "--prefix=${NAME}/cmake/" "--add-file=${place_file}"
            "--prefix=${NAME}/" HEAD
    COMMAND gzip -9 -n
    WORKING_DIRECTORY "${SOURCE}"
    OUTPUT_FILE "${tarball}"
    RESULTS_VARIABLE results)
file(REMOVE "${place_file}")
if(NOT results STREQUAL "0;0")
    file(REMOVE "${tarball}")
    message(FATAL_ERROR "dist: git archive or gzip failed (${results})")
endif()
file(SHA256 "${tarball}" sum)
file(WRITE "${tarball}.sha256" "${sum}  ${NAME}.tar.gz\n")
message(STATUS "dist: ${tarball}")
