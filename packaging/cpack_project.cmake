# Read by cpack before it builds the package. The package's timestamps follow
# SOURCE_DATE_EPOCH; when it is not set, the date of the newest changelog
# entry stands in, so that a package never carries the time it was built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  file(STRINGS "${CPACK_TOWNSCOPE_CHANGELOG}" signoff REGEX "^ -- .*  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" released "${signoff}")
  execute_process(COMMAND date -u -d "${released}" +%s
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cannot read the release date from ${CPACK_TOWNSCOPE_CHANGELOG}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
