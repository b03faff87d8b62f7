# The site's last build step, run as `cmake -DSITE=DIR -DTEMPLATE=sw.js.in
# -P finish_site.cmake` once every other file of the site is in place:
#   - sw.js, the service worker, from its template: the list of the site's
#     files it keeps for offline play, and a version that changes whenever
#     any of them does (so browsers install the new site);
#   - beside each file of 1 KB or more, the same file compressed with gzip
#     (.gz) and with brotli (.br), for a server to send as they are with
#     the matching Content-Encoding, where that is smaller. A variant
#     newer than its file is kept.
cmake_minimum_required(VERSION 3.20)

file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(FILTER files EXCLUDE REGEX "(\\.gz|\\.br)$")
list(REMOVE_ITEM files sw.js)
list(SORT files)

set(listing "")
set(names "'./'")
foreach(name IN LISTS files)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND listing "${hash} ${name}\n")
  string(APPEND names ", '${name}'")
endforeach()
string(SHA256 version "${listing}")
string(SUBSTRING ${version} 0 16 QW_SITE_VERSION)
set(QW_SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
list(APPEND files sw.js)

find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli)
if(NOT BROTLI)
  message(WARNING "brotli is not installed: the site gets .gz files only (apt-get install brotli)")
endif()

foreach(name IN LISTS files)
  set(path ${SITE}/${name})
  file(SIZE ${path} size)
  foreach(kind gz br)
    set(variant ${path}.${kind})
    # PNG is compressed already.
    if(size LESS 1024 OR name MATCHES "\\.png$" OR (kind STREQUAL "br" AND NOT BROTLI))
      file(REMOVE ${variant})
      continue()
    endif()
    if(EXISTS ${variant} AND ${variant} IS_NEWER_THAN ${path})
      continue()
    endif()
    if(kind STREQUAL "gz")
      execute_process(COMMAND ${GZIP} -9 -n -c ${path} OUTPUT_FILE ${variant}.part
                      RESULT_VARIABLE failed)
    else()
      execute_process(COMMAND ${BROTLI} -q 11 -f -o ${variant}.part ${path} RESULT_VARIABLE failed)
    endif()
    if(failed)
      file(REMOVE ${variant}.part)
      message(FATAL_ERROR "cannot compress ${path} (${kind}): ${failed}")
    endif()
    file(SIZE ${variant}.part packed)
    if(packed LESS size)
      file(RENAME ${variant}.part ${variant})
    else()
      file(REMOVE ${variant}.part ${variant})
    endif()
  endforeach()
endforeach()

# Variants of files that are gone.
file(GLOB_RECURSE variants ${SITE}/*.gz ${SITE}/*.br)
foreach(variant IN LISTS variants)
  string(REGEX REPLACE "\\.(gz|br)$" "" original ${variant})
  if(NOT EXISTS ${original})
    file(REMOVE ${variant})
  endif()
endforeach()
