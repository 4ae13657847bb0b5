#pragma once

// Easing curves: each remaps a normalised time t (0 at the start, 1 at the end) to an eased
// progress. Pure functions: no state, no allocation, no failure. Inputs are not clamped; t
// outside 0..1 extends the formula (the circle curves then give NaN).
namespace ax::easing
{

float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);

float quadIn(float t);
float quadOut(float t);
float quadInOut(float t);

float cubicIn(float t);
float cubicOut(float t);
float cubicInOut(float t);

float quartIn(float t);
float quartOut(float t);
float quartInOut(float t);

float quintIn(float t);
float quintOut(float t);
float quintInOut(float t);

float expoIn(float t);
float expoOut(float t);
float expoInOut(float t);

float circIn(float t);
float circOut(float t);
float circInOut(float t);

// elasticIn and elasticOut use the period as given (0 divides by zero); elasticInOut
// replaces a period of 0 by 0.45000002.
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);

float backIn(float t);
float backOut(float t);
float backInOut(float t);

float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);

float powerIn(float t, float rate);
float powerOut(float t, float rate);
float powerInOut(float t, float rate);

// The cubic Bézier in one dimension through the control values a, b, c, d; t comes last.
float cubicBezier(float a, float b, float c, float d, float t);

// The curve of an easing type as stored in animation files; the numbers are fixed:
// -1 Bézier from params[1], params[3], params[5], params[7] (linear when params is null),
// 0 linear, 1..30 the sine, quad, cubic, quart, quint, expo, circ, elastic, back and bounce
// families (in, out, in-out each; elastic takes its period from params[0], 0.3 without
// params); any other number gives sineInOut.
float apply(float t, int type, const float* params);

} // namespace ax::easing
