# cmake -DSOURCE=<file> -DTARGET=<file> -P copy-if-missing.cmake: copies a sample into place unless a
# file of that name is there already, so that a file the user has edited is never replaced.
if(NOT EXISTS "${TARGET}")
  configure_file("${SOURCE}" "${TARGET}" COPYONLY)
endif()
