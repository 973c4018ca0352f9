// The browser test's look into an exported video, run in the page (bundled
// by the test with esbuild): mediabunny's demuxer reads the file's packets
// and the browser's own VideoDecoder decodes them; each picture is drawn
// on a canvas and compared with the native frame's RGB (a PNG decoded by
// fast-png) as PSNR over the three channels.
import { decode } from 'fast-png';
import { BufferSource, EncodedPacketSink, Input, MP4, WEBM } from 'mediabunny';

function psnr(rgba, rgb) {
  let squared = 0;
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    for (let c = 0; c < 3; ++c) {
      const d = rgba[j + c] - rgb[i + c];
      squared += d * d;
    }
  }
  const mean = squared / rgb.length;
  return mean === 0 ? Infinity : 10 * Math.log10(255 * 255 / mean);
}

// videoUrl: the exported file; frameUrls: the native frames as PNG files,
// in order. What the file says and what its pictures decode to.
async function probeVideo(videoUrl, frameUrls) {
  const bytes = new Uint8Array(await (await fetch(videoUrl)).arrayBuffer());
  const input = new Input({ source: new BufferSource(bytes), formats: [MP4, WEBM] });
  const format = (await input.getFormat()).name;
  const track = await input.getPrimaryVideoTrack();
  const config = await track.getDecoderConfig();
  const packets = [];
  for await (const packet of new EncodedPacketSink(track).packets()) packets.push(packet);
  const pictures = [];
  let failure = null;
  const decoder = new VideoDecoder({
    output: (frame) => {
      const canvas = new OffscreenCanvas(frame.displayWidth, frame.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(frame, 0, 0);
      pictures.push({
        timestamp: frame.timestamp, duration: frame.duration, width: frame.displayWidth, height: frame.displayHeight,
        rgba: context.getImageData(0, 0, frame.displayWidth, frame.displayHeight).data,
      });
      frame.close();
    },
    error: (error) => { failure = String(error); },
  });
  decoder.configure(config);
  for (const packet of packets) decoder.decode(packet.toEncodedVideoChunk());
  await decoder.flush();
  decoder.close();
  const frames = [];
  for (let i = 0; i < pictures.length; ++i) {
    const { rgba, ...rest } = pictures[i];
    let quality = null;
    if (i < frameUrls.length) {
      const png = decode(new Uint8Array(await (await fetch(frameUrls[i])).arrayBuffer()));
      quality = png.width === rest.width && png.height === rest.height ? psnr(rgba, png.data) : null;
    }
    frames.push({ ...rest, psnr: quality });
  }
  return {
    format, codec: config.codec, failure, duration: await track.computeDuration(),
    packets: packets.map((p) => ({ timestamp: p.timestamp, duration: p.duration })), frames,
  };
}

globalThis.snowVideoProbe = probeVideo;
