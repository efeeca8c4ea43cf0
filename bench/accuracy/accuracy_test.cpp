#include <gtest/gtest.h>
#include "record_accuracy.h"
