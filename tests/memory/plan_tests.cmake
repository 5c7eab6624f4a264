# memory_lite's small build, its kernels wrapped, and the shipped program once at 3 processes.
lite_plan_tests(memory_lite memory_plan memory_lite memory 16777216 3
                _Z17allocation_singlem _Z17allocation_workerm
                _Z17low_speeds_singlemRVn _Z17low_speeds_workermRVn
                _Z18high_speeds_singlemPnRVn _Z18high_speeds_workermPnRVn)
