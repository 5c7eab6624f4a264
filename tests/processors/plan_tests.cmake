# processors_lite's own plan under the real mpirun: small counts at 1, 2 and 4 processes, and the shipped
# program once at 2 processes (a few minutes).
lite_plan_tests(processors_lite processors_plan processors_lite processors 134217728 2)
