# Fails unless libcardilo.so exports exactly the host's entry points and the three text symbols.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected cardilo_open cardilo_start cardilo_close cardilo_duration cardilo_set_rr_count
    cardilo_set_mode cardilo_version cardilo_test cardilo_test_fs cardilo_set_ecg_data_rate
    GetPowerSpectrumLength PowerSpectrum FS_1 FS_2 FS_empty)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
