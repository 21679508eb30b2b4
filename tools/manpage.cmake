# Writes the manual page from the game's own --help text, so the two cannot drift apart.
# cmake -DGAME=<drivingschool> -DOUT=<file.6> -DVERSION=<x.y.z> -P manpage.cmake
execute_process(COMMAND "${GAME}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "manpage: ${GAME} --help exited with ${rc}")
endif()
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n\\." "\n\\\\&." help "${help}")
string(REGEX REPLACE "\n'" "\n\\\\&'" help "${help}")
file(WRITE "${OUT}" ".TH DRIVINGSCHOOL 6 \"\" \"drivingschool ${VERSION}\" \"Games\"\n"
  ".SH NAME\ndrivingschool \\- a driving\\-school game\n"
  ".SH DESCRIPTION\nBuy a car in the garage, pick a mode, an environment, a weather and a level, and drive while "
  "the traffic rules are enforced.\n"
  ".SH USAGE\n.nf\n${help}.fi\n"
  ".SH FILES\n.TP\n\\fI$XDG_DATA_HOME/drivingschool\\fR\nprogress, options and analytics\n"
  ".TP\n\\fI$XDG_STATE_HOME/drivingschool\\fR\nthe log\n"
  ".TP\n\\fI$XDG_CONFIG_HOME/drivingschool\\fR\nkey bindings, ads and analytics settings\n"
  ".SH ENVIRONMENT\n.TP\n\\fBDRIVINGSCHOOL_CONTENT\\fR\nthe content folder, when \\fB\\-\\-content\\fR is not given\n")
