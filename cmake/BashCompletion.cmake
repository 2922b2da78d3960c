# Writes the bash completion of vadrel-map (cmake -P) from the program's own
# description of its commands (`vadrel-map --describe`), so that it offers
# what the option tables declare and nothing else:
#   -DPROGRAM=<vadrel-map> -DTEMPLATE=<vadrel-map.in> -DOUTPUT=<completion file>
# The template's line @VADREL_MAP_TABLES@ becomes the shell variables and the
# function _vadrel_map_command that its functions read.
execute_process(COMMAND "${PROGRAM}" --describe OUTPUT_VARIABLE json RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --describe failed: ${errors}")
endif()
string(JSON format GET "${json}" format)
if(NOT format EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} --describe: format ${format}, this script reads format 1")
endif()

# What the completion does with the value of `option` (a JSON object):
# text, file, folder, driver, keyvalue, choice:A|B, optional:A|B; "" for a
# flag.
function(value_kind option out)
  string(JSON value GET "${option}" value)
  string(JSON kind GET "${option}" kind)
  string(JSON words ERROR_VARIABLE no_words GET "${option}" words)
  string(JSON choices_from ERROR_VARIABLE no_list GET "${option}" choices_from)
  if(value STREQUAL "none")
    set(result "")
  elseif(no_words STREQUAL "NOTFOUND" AND words EQUAL 2)
    set(result keyvalue)
  elseif(no_list STREQUAL "NOTFOUND" AND choices_from STREQUAL "--formats")
    set(result driver)
  elseif(kind STREQUAL "enum")
    string(JSON count LENGTH "${option}" choices)
    math(EXPR last "${count} - 1")
    set(choices "")
    foreach(i RANGE ${last})
      string(JSON choice GET "${option}" choices ${i})
      list(APPEND choices "${choice}")
    endforeach()
    list(JOIN choices "|" choices)
    if(value STREQUAL "optional")
      set(result "optional:${choices}")
    else()
      set(result "choice:${choices}")
    endif()
  elseif(kind STREQUAL "file" OR kind STREQUAL "folder")
    set(result ${kind})
  else()
    set(result text)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Appends the spellings of the options of the JSON array `options` to the
# list `names_var`, and NAME=KIND for those with a value to `values_var`;
# options for programs only are left out.
function(add_options options names_var values_var)
  set(names ${${names_var}})
  set(values ${${values_var}})
  string(JSON count LENGTH "${options}")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON option GET "${options}" ${i})
      string(JSON for_programs ERROR_VARIABLE not_for_programs GET "${option}" for_programs)
      if(not_for_programs STREQUAL "NOTFOUND" AND for_programs)
        continue()
      endif()
      value_kind("${option}" kind)
      string(JSON spellings LENGTH "${option}" names)
      math(EXPR last_name "${spellings} - 1")
      foreach(j RANGE ${last_name})
        string(JSON name GET "${option}" names ${j})
        list(APPEND names "${name}")
        if(NOT kind STREQUAL "")
          list(APPEND values "${name}=${kind}")
        endif()
      endforeach()
    endforeach()
  endif()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${values_var} ${values} PARENT_SCOPE)
endfunction()

string(JSON global GET "${json}" global_options)
string(JSON program GET "${json}" program_options)
string(JSON commands GET "${json}" commands)
string(JSON command_count LENGTH "${commands}")
math(EXPR last_command "${command_count} - 1")

set(first_words "")
set(cases "")
foreach(i RANGE ${last_command})
  string(JSON command GET "${commands}" ${i})
  string(JSON name GET "${command}" name)
  list(APPEND first_words "${name}")
  string(JSON options GET "${command}" options)
  set(names "")
  set(values "")
  add_options("${options}" names values)
  add_options("${global}" names values)
  set(roles "")
  string(JSON positionals GET "${command}" positionals)
  string(JSON positional_count LENGTH "${positionals}")
  if(positional_count GREATER 0)
    math(EXPR last "${positional_count} - 1")
    foreach(j RANGE ${last})
      string(JSON kind GET "${positionals}" ${j} kind)
      if(NOT kind STREQUAL "file" AND NOT kind STREQUAL "folder")
        set(kind text)
      endif()
      list(APPEND roles ${kind})
    endforeach()
  endif()
  list(JOIN names " " names)
  list(JOIN values " " values)
  list(JOIN roles " " roles)
  string(APPEND cases "        ${name})
            options='${names}'
            values='${values}'
            positionals='${roles}'
            ;;
")
endforeach()
set(program_names "")
set(no_values "")
add_options("${program}" program_names no_values)
list(APPEND first_words ${program_names})
list(JOIN first_words " " first_words)

set(tables "# The words offered first: the commands and the program's own options.
_vadrel_map_words='${first_words}'

# Sets, for the command $1: options (its own and those of every command),
# values (OPTION=KIND for each option with a value, see _vadrel_map_value)
# and positionals (the kind of each: file, folder or text). Fails for a word
# that is no command.
_vadrel_map_command() {
    case $1 in
${cases}        *) return 1 ;;
    esac
}")
file(READ "${TEMPLATE}" template)
string(REPLACE "@VADREL_MAP_TABLES@" "${tables}" completion "${template}")
file(WRITE "${OUTPUT}" "${completion}")
