# memory_lite's own plan under the real mpirun: small counts at 1, 2 and 4 processes, running out of
# memory, and the shipped program once at 3 processes.
lite_plan_tests(memory_lite memory_plan memory_lite memory 16777216 3)
