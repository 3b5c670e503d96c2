#version 450
// Sharp scaling with an optional CRT look and curved glass. The CPU path in
// present_effects.cpp follows the same formulas; keep the two in step.
layout(location = 0) in vec2 uv;
layout(location = 1) flat in vec2 switches;  // CRT level, curvature (from the vertex stage)
layout(location = 0) out vec4 colourOut;

layout(set = 2, binding = 0) uniform sampler2D picture;
layout(set = 3, binding = 0) uniform Sizes {
    vec2 size;     // picture width and height in pixels
    vec2 scale;    // enlargement per axis; (1, 1) for smooth scaling
    vec4 effects;  // x, y destination size; z, w the switches, read from the vertex stage
};

void main() {
    vec2 source = uv;
    if (switches.y > 0.5) {
        vec2 c = uv * 2.0 - 1.0;
        vec2 warped = vec2(c.x * (1.0 + 0.035 * c.y * c.y), c.y * (1.0 + 0.035 * c.x * c.x));
        if (abs(warped.x) > 1.0 || abs(warped.y) > 1.0) {
            colourOut = vec4(0.0, 0.0, 0.0, 1.0);
            return;
        }
        source = warped * 0.5 + 0.5;
    }

    // Each source pixel is a flat block; only a seam about one output pixel
    // wide blends into the neighbour, so edges stay sharp at any size.
    vec2 at = source * size;
    vec2 pixel = floor(at);
    vec2 within = at - pixel - 0.5;
    vec2 factor = max(scale, vec2(1.0));
    vec2 flatPart = 0.5 - 0.5 / factor;
    vec2 blend = (within - clamp(within, -flatPart, flatPart)) * factor;
    vec3 colour = texture(picture, (pixel + 0.5 + blend) / size).rgb;

    if (switches.x > 0.5) {
        bool light = switches.x < 1.5;
        vec2 texel = 1.0 / size;
        vec3 bloom = texture(picture, clamp(source + vec2(texel.x, 0.0), 0.0, 1.0)).rgb
                   + texture(picture, clamp(source - vec2(texel.x, 0.0), 0.0, 1.0)).rgb
                   + texture(picture, clamp(source + vec2(0.0, texel.y), 0.0, 1.0)).rgb
                   + texture(picture, clamp(source - vec2(0.0, texel.y), 0.0, 1.0)).rgb;
        colour = mix(colour, bloom * 0.25, light ? 0.10 : 0.19);

        float scan = 0.93 + 0.07 * sin(source.y * size.y * 3.14159265);
        float phase = mod(floor(source.x * size.x), 3.0);
        vec3 mask = vec3(0.94);
        if (phase < 0.5) {
            mask.r = 1.0;
        } else if (phase < 1.5) {
            mask.g = 1.0;
        } else {
            mask.b = 1.0;
        }
        vec2 e = uv * 2.0 - 1.0;
        float edge = max(abs(e.x), abs(e.y));
        float vignette = 1.0 - edge * edge * (light ? 0.14 : 0.24);
        colour = colour * mask * scan * vignette;
    }
    colourOut = vec4(colour, 1.0);
}
