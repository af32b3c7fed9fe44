#!/usr/bin/python3
"""GStreamer's RTSP server as a real RTSP peer for the media transit tests.

Serves a live test picture (352x288, 25 frames a second) coded by x264 with a
key frame every 25 frames and packetised as H.264 RTP (payload type 96) at
the mount point /test, over RTP/AVP/TCP interleaving and RTP/AVP unicast UDP,
or (with --multicast) only as multicast from an address pool. It binds
service "0" on 127.0.0.1 (--address for another one; --port for a given port,
as a restarted peer takes its old one) and prints the bound port as its first
line; it stops by itself after --lifetime seconds. --session-timeout sets the
timeout each new RTSP session announces and keeps (short for soak tests).

Runs under Debian's /usr/bin/python3 with python3-gi and the GStreamer
introspection data (gir1.2-gst-rtsp-server-1.0, gir1.2-gstreamer-1.0).

Usage: rtsp_peer.py [--port 0] [--lifetime 120] [--session-timeout 60] [--multicast] [--bitrate KBITS] [--pattern snow]
                    [--address 127.0.0.1] [--pool-first 239.255.42.1]
                    [--pool-last 239.255.42.20]
"""

import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

PIPELINE = ("( videotestsrc is-live=true%s ! video/x-raw,width=352,height=288,framerate=25/1 "
            "! x264enc tune=zerolatency key-int-max=25%s ! rtph264pay name=pay0 pt=96 )")
MOUNT = "/test"
MULTICAST_PORTS = (45000, 45100)
MULTICAST_TTL = 1


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--lifetime", type=float, default=120.0)
    p.add_argument("--session-timeout", type=int, default=60)
    p.add_argument("--multicast", action="store_true")
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--bitrate", type=int, default=0, help="x264 bit rate in kbit/s (0: the encoder's default)")
    p.add_argument("--pattern", default="", help="videotestsrc pattern (snow keeps a high bit rate busy)")
    p.add_argument("--pool-first", default="239.255.42.1")
    p.add_argument("--pool-last", default="239.255.42.20")
    args = p.parse_args(argv)

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(PIPELINE % (" pattern=%s" % args.pattern if args.pattern else "",
                                   " bitrate=%d" % args.bitrate if args.bitrate > 0 else ""))
    factory.set_shared(True)
    if args.multicast:
        pool = GstRtspServer.RTSPAddressPool()
        pool.add_range(args.pool_first, args.pool_last, MULTICAST_PORTS[0], MULTICAST_PORTS[1], MULTICAST_TTL)
        factory.set_address_pool(pool)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP_MCAST)
    server.get_mount_points().add_factory(MOUNT, factory)

    def on_session(client, session):
        session.set_timeout(args.session_timeout)

    server.connect("client-connected", lambda s, client: client.connect("new-session", on_session))
    if server.attach(None) == 0:
        sys.stderr.write("rtsp_peer: could not bind\n")
        return 1
    print(server.get_bound_port(), flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add(int(args.lifetime * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
