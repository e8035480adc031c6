# Run by CPack once the installation is staged, before the Debian package is made of it:
# the layout Debian asks for. The program stripped as Debian strips it, the manual pages
# and the changelog compressed without a name or time stamp, and the licence as the
# machine-readable copyright file in place of LICENSE.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_TOLVANE_DOC_DIR})

function(compress file)
  execute_process(COMMAND gzip -9n -f ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# dh_strip's command for a program: every symbol goes, and so do the compiler's .comment and
# a section named .note itself, which older toolchains wrote (today's program has none).
# The .note.* sections stay, as Debian keeps them: the ABI tag, the build ID that ties the
# program to its debugging symbols, the properties the loader and the kernel check.
execute_process(COMMAND ${CPACK_TOLVANE_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/${CPACK_TOLVANE_PROGRAM}
                COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE pages ${root}/${CPACK_TOLVANE_MAN_DIR}/*.1)
foreach(page ${pages})
  compress(${page})
endforeach()

file(REMOVE ${doc}/LICENSE)
foreach(name copyright changelog)
  file(COPY_FILE ${CPACK_TOLVANE_DEBIAN_DIR}/${name} ${doc}/${name})
  file(CHMOD ${doc}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
compress(${doc}/changelog)
