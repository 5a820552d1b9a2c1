# Runs framehash on the built data and compares its stage and total lines with the committed ones.
execute_process(COMMAND ${FRAMEHASH} 3000 ${RUN_DIR} OUTPUT_VARIABLE got RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "framehash ended with status ${status}:\n${got}")
endif()
file(READ ${EXPECTED} want)
string(REGEX MATCHALL "[^\n]+" got_lines "${got}")
set(got_hashes "")
foreach(line ${got_lines})
  if(line MATCHES "^(shielded )?[0-9]+-[0-9]+ " OR line MATCHES "^total ")
    string(APPEND got_hashes "${line}\n")
  endif()
endforeach()
if(NOT got_hashes STREQUAL want)
  message(FATAL_ERROR "The framehash totals changed. If the game is meant to play differently now, "
    "regenerate them: cd build/run && ../tools/framehash/framehash | grep -E '^(shielded |total|[0-9])' "
    "> ../../tests/framehash/totals.txt\nExpected:\n${want}\nGot:\n${got_hashes}")
endif()
