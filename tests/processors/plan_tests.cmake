# processors_lite's small build, its kernels wrapped, and the shipped program once at 2 processes (a few
# minutes).
lite_plan_tests(processors_lite processors_plan processors_lite processors 134217728 2
                _Z26effective_frequency_workermRVm
                _Z22float_streaming_singlemiPeRVm _Z22float_streaming_workermiPeRVm
                _Z24integer_streaming_singlemiPnRVm _Z24integer_streaming_workermiPnRVm
                _Z22logic_streaming_singlemPbRVm _Z22logic_streaming_workermPbRVm)
