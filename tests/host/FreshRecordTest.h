#pragma once

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace HostTest
{
    /** For tests that play through instances that read the machine-wide scale
        record: the record is kept fresh (nothing published) while each runs, and
        each gets a folder for its files. */
    class FreshRecordTest : public ::testing::Test
    {
    protected:
        SharedRecordGuard record;
        TempFolder temp;
    };
}
