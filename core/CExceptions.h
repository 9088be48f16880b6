#pragma once
// CExceptions is declared with its record class CException.
#include "CException.h"
