# Writes the manual PAGE as OUT/texsift.html and OUT/texsift.txt with MANDOC.
# The text is mandoc's ASCII form without the backspaces that make bold and
# underlined letters on a terminal.
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${OUT}/texsift.html
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE _text
  COMMAND_ERROR_IS_FATAL ANY)
string(ASCII 8 _backspace)
string(REGEX REPLACE ".${_backspace}" "" _text "${_text}")
file(WRITE ${OUT}/texsift.txt "${_text}")
