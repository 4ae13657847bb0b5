/*
 * Evaluates easing curves as plain float arithmetic and picks one of them by number. Callers use a
 * curve directly or go through apply, whose switch maps a stored type to a curve and reads extra
 * values from params. The file-local helpers do the sine, cosine, root and power work, and
 * easingBounceCurve serves the three bounce curves. Apart from sineInOut, the in-out curves
 * rescale time and use one formula for each half; the halves meet at 0.5 when t is 0.5.
 */
#include "engine/2d/Easing.h"

#include <cmath>

namespace ax::easing
{

namespace
{

constexpr float kEasingPi = 3.1415927f;
constexpr float kEasingHalfPi = 1.5707964f;
constexpr float kEasingTwoPi = kEasingPi * 2.0f;
constexpr float kEasingBackS = 1.70158f;
constexpr float kEasingBackInOutS = 2.5949094f;
constexpr float kEasingBounceK = 7.5625f;
// 0.3 * 1.5 in single precision, not the float nearest 0.45.
constexpr float kEasingElasticInOutPeriod = 0.3f * 1.5f;
constexpr float kEasingDefaultPeriod = 0.3f;

// Transcendental parts are evaluated in double from float arguments, then rounded to float.
float easingSin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float easingCos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

float easingSqrt(float x)
{
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

float easingPow(float base, float exponent)
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

// Four upward parabolas joined end to end, touching 1 at the joins 1/2.75, 2/2.75 and 2.5/2.75.
// The later ones shift t to their own lowest point and add its height. For t = 0.5 the second
// applies: 0.5 - 1.5/2.75 is about -0.04545, so the result is 7.5625 * 0.002066 + 0.75, about
// 0.7656.
float easingBounceCurve(float t)
{
    if (t < 1.0f / 2.75f)
        return kEasingBounceK * t * t;
    if (t < 2.0f / 2.75f)
    {
        t -= 1.5f / 2.75f;
        return kEasingBounceK * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f)
    {
        t -= 2.25f / 2.75f;
        return kEasingBounceK * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return kEasingBounceK * t * t + 0.984375f;
}

} // namespace

float sineIn(float t)
{
    return 1.0f - easingCos(t * kEasingHalfPi);
}

float sineOut(float t)
{
    return easingSin(t * kEasingHalfPi);
}

float sineInOut(float t)
{
    return -0.5f * (easingCos(kEasingPi * t) - 1.0f);
}

float quadIn(float t)
{
    return t * t;
}

float quadOut(float t)
{
    return -t * (t - 2.0f);
}

float quadInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u;
    // Second half, with v running from 0 to 1: t = 0.75 gives v = 0.5 and -0.5 * (0.5 * -1.5 - 1)
    // = 0.875.
    float v = u - 1.0f;
    return -0.5f * (v * (v - 2.0f) - 1.0f);
}

float cubicIn(float t)
{
    return t * t * t;
}

float cubicOut(float t)
{
    float u = t - 1.0f;
    return u * u * u + 1.0f;
}

float cubicInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u;
    // Moves the second half to -1..0, so the cube rises to 0 at the end: t = 0.75 gives u = -0.5
    // and 0.5 * (-0.125 + 2) = 0.9375. The quart and quint versions use the same shift.
    u -= 2.0f;
    return 0.5f * (u * u * u + 2.0f);
}

float quartIn(float t)
{
    return t * t * t * t;
}

float quartOut(float t)
{
    float u = t - 1.0f;
    return -(u * u * u * u - 1.0f);
}

float quartInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u * u;
    u -= 2.0f;
    return -0.5f * (u * u * u * u - 2.0f);
}

float quintIn(float t)
{
    return t * t * t * t * t;
}

float quintOut(float t)
{
    float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}

float quintInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u * u * u;
    u -= 2.0f;
    return 0.5f * (u * u * u * u * u + 2.0f);
}

float expoIn(float t)
{
    // The exact test gives a true 0 at the start; the formula alone would yield 2^-10 - 0.001,
    // slightly below zero.
    return t == 0.0f ? 0.0f : easingPow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
}

float expoOut(float t)
{
    // The power only approaches 0, so without the test t = 1 would give 1 - 2^-10, about 0.999.
    return t == 1.0f ? 1.0f : 1.0f - easingPow(2.0f, -10.0f * t);
}

float expoInOut(float t)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    float u = 2.0f * t - 1.0f;
    if (t < 0.5f)
        return 0.5f * easingPow(2.0f, 10.0f * u);
    return 0.5f * (2.0f - easingPow(2.0f, -10.0f * u));
}

float circIn(float t)
{
    return -(easingSqrt(1.0f - t * t) - 1.0f);
}

float circOut(float t)
{
    float u = t - 1.0f;
    return easingSqrt(1.0f - u * u);
}

float circInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return -0.5f * (easingSqrt(1.0f - u * u) - 1.0f);
    u -= 2.0f;
    return 0.5f * (easingSqrt(1.0f - u * u) + 1.0f);
}

float elasticIn(float t, float period)
{
    // Both ends return early, before period is used. The formula itself would miss 0 at the start
    // by about 0.0005 for a period of 0.3.
    if (t == 0.0f || t == 1.0f)
        return t;
    float u = t - 1.0f;
    // The quarter-period shift makes the sine -1 at u = 0, so the curve arrives at 1 whatever
    // nonzero period is given.
    return -easingPow(2.0f, 10.0f * u) * easingSin((u - period / 4.0f) * kEasingTwoPi / period);
}

float elasticOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    return easingPow(2.0f, -10.0f * t) * easingSin((t - period / 4.0f) * kEasingTwoPi / period) + 1.0f;
}

float elasticInOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    if (period == 0.0f)
        period = kEasingElasticInOutPeriod;
    float u = 2.0f * t - 1.0f;
    float a = (u - period / 4.0f) * kEasingTwoPi / period;
    if (u < 0.0f)
        return -0.5f * easingPow(2.0f, 10.0f * u) * easingSin(a);
    return 0.5f * easingPow(2.0f, -10.0f * u) * easingSin(a) + 1.0f;
}

float backIn(float t)
{
    // Dips below 0 before rising, so results are not confined to 0..1: t = 0.5 gives 0.25 *
    // (1.35079 - 1.70158), about -0.088. Code that interpolates with it must accept such values;
    // backOut overshoots 1 in the same way.
    return t * t * ((kEasingBackS + 1.0f) * t - kEasingBackS);
}

float backOut(float t)
{
    float u = t - 1.0f;
    return u * u * ((kEasingBackS + 1.0f) * u + kEasingBackS) + 1.0f;
}

float backInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * ((kEasingBackInOutS + 1.0f) * u - kEasingBackInOutS);
    float v = u - 2.0f;
    return 0.5f * v * v * ((kEasingBackInOutS + 1.0f) * v + kEasingBackInOutS) + 1.0f;
}

float bounceIn(float t)
{
    return 1.0f - easingBounceCurve(1.0f - t);
}

float bounceOut(float t)
{
    return easingBounceCurve(t);
}

float bounceInOut(float t)
{
    // The first half is the mirrored bounce at half height: t = 0.25 gives 0.5 * (1 - 0.765625),
    // about 0.117.
    if (t < 0.5f)
        return 0.5f * (1.0f - easingBounceCurve(1.0f - t * 2.0f));
    return 0.5f * easingBounceCurve(t * 2.0f - 1.0f) + 0.5f;
}

float powerIn(float t, float rate)
{
    return easingPow(t, rate);
}

float powerOut(float t, float rate)
{
    // The reciprocal exponent makes this the inverse function of powerIn, not its mirror image:
    // rate 2 at t = 0.25 gives 0.5. powerInOut does mirror its first half.
    return easingPow(t, 1.0f / rate);
}

float powerInOut(float t, float rate)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * easingPow(u, rate);
    return 1.0f - 0.5f * easingPow(2.0f - u, rate);
}

float cubicBezier(float a, float b, float c, float d, float t)
{
    // Here t is the curve parameter itself. Nothing solves for it from an x value, so apply leaves
    // the x entries of its points unread.
    float u = 1.0f - t;
    return u * u * u * a + 3.0f * t * u * u * b + 3.0f * t * t * u * c + t * t * t * d;
}

float apply(float t, int type, const float* params)
{
    switch (type)
    {
    case -1:
        // Animation files store four (x, y) points; the curve runs through the y values.
        return params ? cubicBezier(params[1], params[3], params[5], params[7], t) : t;
    case 0:
        return t;
    case 1:
        return sineIn(t);
    case 2:
        return sineOut(t);
    case 3:
        return sineInOut(t);
    case 4:
        return t * t;
    case 5:
        return quadOut(t);
    case 6:
        return quadInOut(t);
    case 7:
        return cubicIn(t);
    case 8:
        return cubicOut(t);
    case 9:
        return cubicInOut(t);
    case 10:
        return quartIn(t);
    case 11:
        return quartOut(t);
    case 12:
        return quartInOut(t);
    case 13:
        return quintIn(t);
    case 14:
        return quintOut(t);
    case 15:
        return quintInOut(t);
    case 16:
        return expoIn(t);
    case 17:
        return expoOut(t);
    case 18:
        return expoInOut(t);
    case 19:
        return circIn(t);
    case 20:
        return circOut(t);
    case 21:
        return circInOut(t);
    case 22:
        // A non-null params needs at least one float here, and eight for type -1. With null, type
        // 24 also receives 0.3, so elasticInOut's own replacement applies only to an explicit 0.
        return elasticIn(t, params ? params[0] : kEasingDefaultPeriod);
    case 23:
        return elasticOut(t, params ? params[0] : kEasingDefaultPeriod);
    case 24:
        return elasticInOut(t, params ? params[0] : kEasingDefaultPeriod);
    case 25:
        return backIn(t);
    case 26:
        return backOut(t);
    case 27:
        return backInOut(t);
    case 28:
        return bounceIn(t);
    case 29:
        return bounceOut(t);
    case 30:
        return bounceInOut(t);
    default:
        return sineInOut(t);
    }
}

} // namespace ax::easing
