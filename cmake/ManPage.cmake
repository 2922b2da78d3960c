# Makes one manual page from its pandoc Markdown source (cmake -P):
#   -DPANDOC=<pandoc> -DGZIP=<gzip> -DSOURCE=<page.1.md> -DTEMPLATE=<man.template>
#   -DOUTPUT=<page.1> -DFOOTER="Vadrel 1.0.0" -DDATE=2024-05-01
# writes OUTPUT (roff, for mandoc -T lint and man -l) and OUTPUT.gz (what is
# installed). Pandoc's man writer opens every paragraph with .PP, also right
# after a heading, and sets code blocks in font C; both are tidied here so the
# page is clean for mandoc's and man's checks.
get_filename_component(source_folder "${SOURCE}" DIRECTORY)
get_filename_component(source_name "${SOURCE}" NAME)
execute_process(
  COMMAND "${PANDOC}" --standalone --from markdown --to man "--template=${TEMPLATE}"
          --metadata "footer=${FOOTER}" --metadata "date=${DATE}" "${source_name}"
  WORKING_DIRECTORY "${source_folder}"
  OUTPUT_VARIABLE roff RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pandoc failed on ${SOURCE}: ${errors}")
endif()
string(REPLACE "\\f[C]" "\\f[CR]" roff "${roff}")
string(REGEX REPLACE "(\n\\.S[HS] [^\n]*)\n\\.PP\n" "\\1\n" roff "${roff}")
file(WRITE "${OUTPUT}" "${roff}")
# -n: no name or time stamp in the compressed file, so the same page gives
# the same bytes.
execute_process(COMMAND "${GZIP}" -9nc "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
