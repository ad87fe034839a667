// g++'s comparison tracing also reports floating-point comparisons, which libFuzzer's engine has
// no hooks for; they carry no feedback here.

extern "C" {
void __sanitizer_cov_trace_cmpf(float, float) { }
void __sanitizer_cov_trace_cmpd(double, double) { }
}
