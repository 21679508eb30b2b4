#include "course/check_pointMnager.h"
