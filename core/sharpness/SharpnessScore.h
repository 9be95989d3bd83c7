#pragma once

#include <QImage>

// How sharp a picture is: the variance of its Laplacian after a light Gaussian blur, divided by its
// mean luminance squared.
//
// The Laplacian answers to fine detail and edges, and its variance grows with how much of both the
// area holds, so a frame in focus scores high and a blurred copy of it low. Sensor noise is finer
// still and would dominate the Laplacian of the raw pixels; the blur (binomial, σ ≈ 1 pixel) takes
// most of it out while detail two pixels wide and more keeps most of its response. The Laplacian is
// linear in the pixel values, so a frame exposed k times brighter has k² times the variance, and so
// has its mean squared: the ratio stays. That holds for gamma-encoded values too, since k·x raised
// to a power is the power of x scaled.
namespace SharpnessScore {

// The score of the whole picture (converted to Grayscale8 when it is not); 0 for a picture too
// small to measure (under 7 × 7) or black.
double of(const QImage& luma);

}
