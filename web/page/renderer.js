// Puts the virtual PC's frames on the page's canvas. WebGL where the
// browser draws it on a graphics card: one texture upload per changed
// frame, and the sharp scaling done by the shader while it draws; the 2-D
// canvas otherwise. WebGL drawn in software (no card, or one the browser
// will not use) costs the processor several times what the 2-D canvas
// does for the same few pictures a second, so there the 2-D canvas draws.
//
// Sharp scaling: the picture as if first enlarged by whole pixels (each
// axis the least whole factor that reaches the size shown), then shrunk
// smoothly to the size shown, so pixels stay crisp with no uneven rows or
// columns. "exact" shows the picture at its own size instead.
//
// Along an axis the picture fills by a whole factor (320 pixels shown as
// 1280), the sharp scaling takes each pixel as it is; WebGL then draws
// that axis at the picture's own size and the browser enlarges it pixel
// by pixel: the same picture, for a fraction of the drawing.
'use strict';

const QwRenderer = (() => {
  // 0x00RRGGBB in, R G B A bytes out: what a 2-D canvas and a PNG take;
  // into `image` when it is of the frame's size.
  function toImageData(frame, image) {
    if (!image || image.width !== frame.width || image.height !== frame.height) {
      image = new ImageData(frame.width, frame.height);
    }
    const out = new Uint32Array(image.data.buffer);
    const pixels = new Uint32Array(frame.pixels);
    for (let i = 0; i < pixels.length; ++i) {
      const p = pixels[i];
      out[i] = 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >>> 16) & 0xFF);
    }
    return image;
  }

  // The 4:3 picture in the box there is: its size in CSS pixels and in
  // the display's own pixels.
  function fit(canvas, width, height, exact) {
    if (exact) return { cssWidth: width, cssHeight: height, deviceWidth: width, deviceHeight: height };
    const box = canvas.parentElement.getBoundingClientRect();
    const cssWidth = Math.max(1, Math.floor(Math.min(box.width, box.height * 4 / 3)));
    const cssHeight = Math.max(1, Math.floor(cssWidth * 3 / 4));
    return { cssWidth, cssHeight,
             deviceWidth: Math.max(1, Math.round(cssWidth * devicePixelRatio)),
             deviceHeight: Math.max(1, Math.round(cssHeight * devicePixelRatio)) };
  }

  function placeCanvas(canvas, size, backingWidth, backingHeight) {
    if (canvas.width !== backingWidth) canvas.width = backingWidth;
    if (canvas.height !== backingHeight) canvas.height = backingHeight;
    canvas.style.width = size.cssWidth + 'px';
    canvas.style.height = size.cssHeight + 'px';
  }

  const kVertexShader = `
    attribute vec2 aCorner;
    uniform vec2 uSize;
    varying vec2 vTexel;
    void main() {
      // Row 0 of the picture is at the top.
      vTexel = vec2(aCorner.x + 1.0, 1.0 - aCorner.y) * 0.5 * uSize;
      gl_Position = vec4(aCorner, 0.0, 1.0);
    }`;

  // Bilinear sampling of the picture enlarged uScale times: inside a
  // texel's enlarged block the colour is the texel's own, only across the
  // last half enlarged pixel at its edge does it blend into the next.
  // The frame's bytes are B G R x (0x00RRGGBB, little-endian).
  const kFragmentShader = `
    #ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    uniform sampler2D uPicture;
    uniform vec2 uSize;
    uniform vec2 uScale;
    varying vec2 vTexel;
    void main() {
      vec2 base = floor(vTexel);
      vec2 offset = vTexel - base - 0.5;
      vec2 edge = 0.5 - 0.5 / uScale;
      vec2 at = base + 0.5 + (offset - clamp(offset, -edge, edge)) * uScale;
      gl_FragColor = vec4(texture2D(uPicture, at / uSize).bgr, 1.0);
    }`;

  function compile(gl, kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      throw new Error(gl.getShaderInfoLog(shader) || 'a shader did not compile');
    }
    return shader;
  }

  // The canvas's own size along an axis of `shown` display pixels for a
  // picture of `size` pixels.
  function backing(shown, size, fullSize) {
    return !fullSize && shown % size === 0 ? size : shown;
  }

  // Whether WebGL is drawn by the processor: a browser that was told to
  // draw WebGL in software anyway does not count that a caveat, but names
  // its renderer. Chromium's generic name hides it, its extension tells.
  function drawnInSoftware(gl) {
    let name = String(gl.getParameter(gl.RENDERER) || '');
    if (/^WebKit WebGL$/.test(name)) {
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      if (info) name = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) || '');
    }
    return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
  }

  function webgl(canvas, exact, fullSize, hardwareOnly) {
    const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false,
                                            stencil: false, premultipliedAlpha: false,
                                            preserveDrawingBuffer: false,
                                            failIfMajorPerformanceCaveat: hardwareOnly });
    if (!gl) return null;
    if (hardwareOnly && drawnInSoftware(gl)) {
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return null;
    }
    let program, uniforms, texture;
    let texWidth = 0, texHeight = 0;
    let last = null;        // the frame in the texture
    let lost = false;

    function setUp() {
      program = gl.createProgram();
      gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, kVertexShader));
      gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, kFragmentShader));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        throw new Error(gl.getProgramInfoLog(program) || 'the shaders did not link');
      }
      gl.useProgram(program);
      const corners = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, corners);
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      const corner = gl.getAttribLocation(program, 'aCorner');
      gl.enableVertexAttribArray(corner);
      gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
      uniforms = { size: gl.getUniformLocation(program, 'uSize'),
                   scale: gl.getUniformLocation(program, 'uScale') };
      texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      // Exact: each pixel is one texel, nearest is what it is.
      const filter = exact ? gl.NEAREST : gl.LINEAR;
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
      texWidth = texHeight = 0;
    }

    function upload(frame) {
      const bytes = new Uint8Array(frame.pixels);
      if (frame.width !== texWidth || frame.height !== texHeight) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, frame.width, frame.height, 0, gl.RGBA,
                      gl.UNSIGNED_BYTE, bytes);
        texWidth = frame.width;
        texHeight = frame.height;
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, frame.width, frame.height, gl.RGBA,
                         gl.UNSIGNED_BYTE, bytes);
      }
      ++renderer.uploads;
    }

    function draw() {
      if (!last || lost) return;
      const size = fit(canvas, last.width, last.height, exact);
      placeCanvas(canvas, size, backing(size.deviceWidth, last.width, fullSize),
                  backing(size.deviceHeight, last.height, fullSize));
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.uniform2f(uniforms.size, last.width, last.height);
      gl.uniform2f(uniforms.scale, Math.max(1, Math.ceil(canvas.width / last.width)),
                   Math.max(1, Math.ceil(canvas.height / last.height)));
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }

    canvas.addEventListener('webglcontextlost', (e) => { e.preventDefault(); lost = true; });
    canvas.addEventListener('webglcontextrestored', () => {
      lost = false;
      setUp();
      if (last) { upload(last); draw(); }
    });
    setUp();
    canvas.style.imageRendering = 'pixelated';

    const renderer = {
      kind: 'webgl',
      uploads: 0,
      show(frame) {
        last = frame;
        if (lost) return;
        upload(frame);
        draw();
      },
      redraw: draw,
      clear() {
        last = null;
        if (lost) return;
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      },
    };
    return renderer;
  }

  function canvas2d(canvas, exact) {
    const context = canvas.getContext('2d');
    const source = document.createElement('canvas');
    const sourceContext = source.getContext('2d');
    let last = null;
    let image = null;       // the frame last put, as the canvas takes it

    function draw() {
      if (!last) return;
      const size = fit(canvas, last.width, last.height, exact);
      // The browser's own smoothing shrinks the whole-pixel enlargement.
      const kx = exact ? 1 : Math.max(1, Math.ceil(size.deviceWidth / last.width));
      const ky = exact ? 1 : Math.max(1, Math.ceil(size.deviceHeight / last.height));
      placeCanvas(canvas, size, last.width * kx, last.height * ky);
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
    }

    const renderer = {
      kind: '2d',
      uploads: 0,
      show(frame) {
        last = frame;
        // Setting a canvas's size, even to the one it has, clears it and
        // makes the browser set up its bitmap again.
        if (source.width !== frame.width) source.width = frame.width;
        if (source.height !== frame.height) source.height = frame.height;
        image = toImageData(frame, image);
        sourceContext.putImageData(image, 0, 0);
        ++renderer.uploads;
        draw();
      },
      redraw: draw,
      clear() {
        last = null;
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      },
    };
    return renderer;
  }

  // `kind`: 'auto' (WebGL on a graphics card, else the 2-D canvas),
  // 'webgl' (WebGL, in software too; the 2-D canvas when the browser has
  // none) or '2d'; `exact`: no scaling; `fullSize`: WebGL draws every pixel
  // shown (to compare with).
  // The renderer's `canvas` is the one it draws on: a canvas whose WebGL
  // set-up failed cannot take a 2-D context, so a fresh one replaces it.
  function create(canvas, { kind, exact, fullSize }) {
    if (kind !== '2d') {
      let why = 'the browser has no WebGL';
      try {
        const r = webgl(canvas, exact, fullSize, kind !== 'webgl');
        if (r) return Object.assign(r, { canvas });
        if (kind !== 'webgl') why = 'WebGL is drawn in software here';
      } catch (e) {
        why = e.message;
      }
      console.log(`no WebGL drawing (${why}); drawing on a 2-D canvas`);
      const fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      canvas = fresh;
    }
    return Object.assign(canvas2d(canvas, exact), { canvas });
  }

  return { create, toImageData };
})();
