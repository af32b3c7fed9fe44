#!/usr/bin/env python3
"""Writes the demo's store, course and teacher replies and H5 pages from
demo_world.py, so that ids, names, addresses, pictures and links agree across
every reply. Details are written once per id (<action>/<field>=<value>.json),
so the stand-in answers each detail request with the record it asked for.
The booking and order worlds the stand-in keeps per user (booking.json,
orders.json) are written from the same stores and prices, so every fee is the
sum of its parts; the organisation world (organisation.json) from the same
teachers and stores, its courses stated by their dates; the live view's
recommended teachers from the same teachers; the organisation's member list
by the stand-in's own mapping of that world; the demo user's follows
(account/users.json) are the world's rows. Replies that no world entity
appears in (account actions) are kept by hand beside these files and are not
touched. Run again after
changing the world, then pic/make_pictures.py:

  tools/api_server/demo/make_demo.py
"""

import html
import json
import os
import sys
import urllib.parse

import demo_world as w

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import org_actions  # noqa: E402  (the stand-in's organisation world: its member records)

BASE = "{{base}}"          # the stand-in puts its root URL here
PIC = BASE + "pic/"
H5 = BASE + "h5_v6/"
COURSE_PAGE = 5            # the course and teacher lists ask five at a time
OK = {"code": "1", "msg": "获取成功"}


def write(rel, doc):
    """Writes a reply: a dict or list as one JSON document, text as it is."""
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        if isinstance(doc, str):
            f.write(doc)
        else:
            json.dump(doc, f, ensure_ascii=False, indent=1)
            f.write("\n")


# ---- Records as the replies carry them

def room_record(r):
    return {"id": r["id"], "desc": r["desc"], "desc_app": r["desc_app"], "area": r["area"], "attr": "",
            "max_member": r["max_member"], "is_meeting": r["is_meeting"], "pic_small": PIC + w.room_picture(r),
            "price_weekday": r["price_weekday"], "price_weekend": r["price_weekend"]}


def store_record(s):
    return {"id": s["id"], "name": s["name"], "phone": s["phone"], "cate": "1",
            "lat": "%.4f" % s["lat"], "lng": "%.4f" % s["lng"],
            "lat_bd": "%.4f" % (s["lat"] + w.BD_DLAT), "lng_bd": "%.4f" % (s["lng"] + w.BD_DLNG),
            "tags": s["tags"], "start_time": s["open"][0], "end_time": s["open"][1],
            "pic_big": PIC + w.store_picture(s, "big"), "pic_small": PIC + w.store_picture(s, "small"),
            "address": w.full_address(s), "school_type": s["type"], "instruction": w.instruction(s),
            "distances": "%.2f" % w.distance_km(s), "room_type": [room_record(r) for r in s["rooms"]]}


def course_row(c):
    return {"id": c["id"], "name": c["name"], "pic": PIC + w.course_picture(c), "school_name": w.store(c["store"])["name"],
            "single_price": c["price"], "real_name": w.teacher(c["teacher"])["real_name"]}


def teacher_row(t):
    first = w.courses_of_teacher(t["uid"])[0]
    return {"id": t["uid"], "uid": t["uid"], "teacher_id": t["uid"], "name": t["real_name"], "real_name": t["real_name"],
            "sex": t["sex"], "avatar": PIC + w.avatar_picture(t), "org_name": w.org_name(t), "tags": t["tags"],
            "course_info": first["name"]}


def shown(t):
    """Whether the teacher shows their profile ("1") or keeps it hidden ("0")."""
    return t.get("show_teacher", "1")


def course_plan(c):
    """The course's weekly lessons, which the stand-in dates from the week it
    starts in (discovery_actions.py): its detail's schedule and the dates of
    its follow-list row."""
    return {"start_day": c["start"], "weeks": c["weeks"], "hour": c["hour"]}


def course_detail(c):
    t, s = w.teacher(c["teacher"]), w.store(c["store"])
    return dict(OK, data={
        "id": c["id"], "name": c["name"], "is_interest": 0, "single_price": c["price"], "desc": c["desc"],
        "pics": [PIC + w.course_picture(c, "a"), PIC + w.course_picture(c, "b")],
        "teacher": {"id": t["uid"], "teacher_id": t["uid"], "real_name": t["real_name"],
                    "avatar": PIC + w.avatar_picture(t), "sex": t["sex"], "tags": t["tags"],
                    "org_name": w.org_name(t), "course_info": c["name"], "show_teacher": shown(t)},
        "school": {"id": s["id"], "name": s["name"], "address": w.full_address(s), "tags": s["tags"],
                   "lat": "%.4f" % s["lat"], "lng": "%.4f" % s["lng"],
                   "lat_g": "%.4f" % (s["lat"] + w.BD_DLAT), "lng_g": "%.4f" % (s["lng"] + w.BD_DLNG)},
        "remain_count": str(c["weeks"] // 2), "total_count": str(c["weeks"])})


def teacher_detail(t):
    return dict(OK, data={
        "id": t["uid"], "teacher_id": t["uid"], "real_name": t["real_name"], "name": t["real_name"],
        "avatar": PIC + w.avatar_picture(t), "sex": t["sex"], "org_name": w.org_name(t), "tags": t["tags"],
        "is_interest": "0", "info": t["info"],
        "pic": [PIC + w.teacher_picture(t, "a"), PIC + w.teacher_picture(t, "b")],
        "course": [course_row(c) for c in w.courses_of_teacher(t["uid"])]})


def special_row(b):
    return {"id": b["id"], "name": b["title"], "pic": PIC + b["pic_name"], "type": "1", "short_url": "",
            "relation_id": b["courses"][0] if b["courses"] else "0", "url": H5 + "special.html?id=" + b["id"]}


# ---- Replies

def home_replies():
    stores = w.stores_by_distance()
    write("dubboServiceConsumer/redis/findClassroom_api.action/default.json", {"code": 1, "msg": "获取成功", "data": {
        "school_list": {"code": "1", "msg": "", "data": [store_record(s) for s in stores]},
        "message_box_noread": {"noread_count": "2", "code": "1"},
        "teacher_recommend": [teacher_row(t) for t in w.TEACHERS[:4]],
        "course_recommend": [course_row(c) for c in w.COURSES[:4]]}})
    more = "dubboServiceConsumer/school/moreSchool.action/"
    write(more + "default.json", {"code": 0, "msg": "查询成功", "obj": [store_record(s) for s in stores]})
    for d in w.DISTRICTS:
        write(more + "dist_id=%s.json" % d["id"],
              {"code": 0, "msg": "查询成功", "obj": [store_record(s) for s in stores if s["dist"] == d["id"]]})
    areas = [{"id": "-1", "dist_name": "全部", "school_list": [{"sid": "", "school_name": "全部门店"}]}]
    for d in w.DISTRICTS:
        areas.append({"id": d["id"], "dist_name": d["dist_name"], "school_list": [
            {"sid": s["id"], "school_name": s["name"]} for s in w.STORES if s["dist"] == d["id"]]})
    write("api_v6/common_api.php/area_school_list.json", dict(OK, data=areas))
    single = "api_v6/classroom_api.php/school_single"
    write(single + ".json", dict(OK, data=[store_record(stores[0])]))
    for s in w.STORES:
        write(single + "/sid=%s.json" % s["id"], dict(OK, data=[store_record(s)]))
    near = stores[0]
    write("api_v6/common_api.php/getShare.json", dict(OK, data={
        "title": near["name"] + " · 课室预订", "content": "我在课室预订上发现了%s，一起来看看吧！" % near["name"],
        "url": H5 + "classroomdetail.html?sid=" + near["id"], "picurl": PIC + w.store_picture(near, "small")}))


def course_follow_row(c):
    """The course's follow-list row; the stand-in adds its dates and its state
    by its lessons (discovery_actions.py)."""
    return {"course_id": c["id"], "course_name": c["name"], "pic": PIC + w.course_picture(c),
            "single_price": c["price"], "course_status": "", "countclasstime": c["weeks"]}


def teacher_follow_row(t):
    first = w.courses_of_teacher(t["uid"])[0]
    return {"teacher_id": t["uid"], "real_name": t["real_name"], "org_name": w.org_name(t),
            "course_name": first["name"], "sex": t["sex"], "tag": t["tags"].split(",")[0],
            "avatar": PIC + w.avatar_picture(t), "show_teacher": shown(t)}


def discovery_world():
    """What the course and teacher actions of the stand-in answer from
    (discovery_actions.py): every course and teacher with its list row, its
    detail, its follow-list row, a course's weekly lessons and what the
    filters read."""
    write("discovery.json", {
        "schools": [{"id": s["id"], "name": s["name"]} for s in w.STORES],
        "specials": {tab: [special_row(b) for b in w.BANNERS if b["tab"] == tab] for tab in ("course", "teacher")},
        "courses": [{"id": c["id"], "sid": c["store"], "dist_id": w.store(c["store"])["dist"], "price": c["price"],
                     "row": course_row(c), "detail": course_detail(c)["data"], "follow": course_follow_row(c),
                     "plan": course_plan(c)}
                    for c in w.COURSES],
        "teachers": [{"uid": t["uid"], "type": "1" if t["store"] else "2", "row": teacher_row(t),
                      "detail": teacher_detail(t)["data"], "follow": teacher_follow_row(t)}
                     for t in w.TEACHERS],
        "search": search_world()})


def recommended_teacher(t):
    """A teacher of the live view's recommended list: nobody's like (`iid`)
    until the stand-in shows the asking user's, the likes of others."""
    return {"id": t["uid"], "iid": None, "name": t["real_name"], "area": w.teacher_area(t),
            "avatar": PIC + w.avatar_picture(t), "details": w.courses_of_teacher(t["uid"])[0]["name"],
            "praise": str(t["likes"]), "tag_name": t["tags"]}


def teacher_replies():
    api = "api_v6/teacher_api.php/"
    org = [t for t in w.TEACHERS if t["store"]]
    own = [t for t in w.TEACHERS if not t["store"]]
    write(api + "get_teacher_index_list.json", dict(OK, data={
        "special": [special_row(b) for b in w.BANNERS if b["tab"] == "teacher"],
        "teacher": {"organization": [teacher_row(t) for t in org], "personal": [teacher_row(t) for t in own]}}))
    # Every teacher, keyed "0" on: the stand-in answers each ask with the next group.
    write(api + "teacher_list.json", dict(OK, data={str(i): recommended_teacher(t) for i, t in enumerate(w.TEACHERS)}))


def other_replies():
    write("api_v6/classroom_api.php/search_keyword.json", dict(OK, data=[
        {"id": str(i + 1), "word": word, "create_time": "1765584000", "sort": str(i + 1)}
        for i, word in enumerate(["钢琴", "声乐", "古筝", "吉他", "舞蹈", "书法", "美术"])]))
    # The version the application has: no update prompt. A test that wants
    # one sends an older version.
    write("api_v6/common_api.php/get_newest_version.json",
          {"code": "1", "msg": "已是最新版本", "update": 0, "data": {"version": w.APP_VERSION, "desc": ""}})
    write("api_v6/common_api.php/get_newest_version/version=0.9.json",
          {"code": "1", "msg": "获取成功", "update": 1,
           "data": {"version": w.APP_VERSION, "desc": "新增课程预订提醒,优化直播画面加载速度,修复已知问题"}})


# ---- H5 pages

STYLE = """body{margin:0;font-family:'Noto Sans CJK SC',sans-serif;color:#333;background:#f5f5f5;font-size:14px}
h1{font-size:18px;margin:0;padding:12px 14px;background:#fff}
h2{font-size:15px;margin:14px 14px 6px;color:#1eb482}
.card{background:#fff;margin:0 0 10px;padding:10px 14px}
.hero{width:100%;display:block}
.row{display:block;background:#fff;padding:8px 14px;border-bottom:1px solid #eee;color:#333;text-decoration:none}
.row img{width:96px;height:72px;float:left;margin-right:10px}
.row:after{content:"";display:block;clear:both}
.price{color:#f0883e;font-weight:bold}
.muted{color:#999;font-size:12px}
.tag{display:inline-block;border:1px solid #1eb482;color:#1eb482;font-size:11px;padding:0 4px;margin-right:4px}
a{color:#1eb482}
"""


def page(title, body):
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title>'
            '<link rel="stylesheet" href="%sh5_v6/demo.css"></head>\n<body>%s</body></html>\n') % (
        html.escape(title), BASE, body)


def e(text):
    return html.escape(text, quote=True)


def course_link_row(c, href):
    return ('<a class="row" href="%s"><img src="%s" alt=""><b>%s</b><br><span class="muted">%s · %s</span><br>'
            '<span class="price">¥%s/课时</span></a>') % (
        e(href), PIC + w.course_picture(c), e(c["name"]), e(w.teacher(c["teacher"])["real_name"]),
        e(w.store(c["store"])["name"]), e(c["price"].split(".")[0]))


def teacher_link_row(t, href):
    return ('<a class="row" href="%s"><img src="%s" alt=""><b>%s</b><br><span class="muted">%s</span></a>') % (
        e(href), PIC + w.avatar_picture(t), e(t["real_name"]), e(t["tags"].replace(",", " ")))


def map_position(s):
    """The store's position as a map link names it: the Baidu pair (`to`, the
    page's file name) and the plain pair (`to_g`), each longitude first."""
    return ("%.4f,%.4f" % (s["lng"] + w.BD_DLNG, s["lat"] + w.BD_DLAT), "%.4f,%.4f" % (s["lng"], s["lat"]))


def map_link(s):
    """The store's map page with everything its map screen routes with."""
    to, to_g = map_position(s)
    return H5 + "trapmap2.html?" + urllib.parse.urlencode(
        {"trapmap": "trapmap", "title": s["name"], "to": to, "to_g": to_g, "address": w.full_address(s)})


def venue_page(s):
    here = H5 + "classroomdetail.html?sid=" + s["id"]
    tags = "".join('<span class="tag">%s</span>' % e(t) for t in s["tags"].split())
    body = '<img class="hero" src="%s" alt="">' % (PIC + w.store_picture(s, "big"))
    body += '<h1>%s</h1><div class="card">%s<p>%s</p>' % (e(s["name"]), tags, e(w.instruction(s)))
    body += '<p>营业时间 %s:%s-%s:%s · 电话 %s</p>' % (s["open"][0][:-2], s["open"][0][-2:], s["open"][1][:-2],
                                                   s["open"][1][-2:], e(s["phone"]))
    body += '<p><a href="%s">%s（%.1fkm）</a></p></div>' % (e(map_link(s)), e(w.full_address(s)), w.distance_km(s))
    # The rooms are told, not listed as rows: this page leads nowhere for a
    # room (its link protocol names none), and a row drawn like the course and
    # teacher rows under it would promise a tap that does nothing.
    body += '<h2>课室</h2><div class="card">' + "".join(
        '<p><b>%s</b> · %s · %s平米 · <span class="price">¥%s/小时起</span></p>' % (
            e(r["desc"]), e(r["desc_app"]), r["area"], r["price_weekday"].split(".")[0]) for r in s["rooms"]) + "</div>"
    courses = w.courses_of_store(s["id"])
    if courses:
        body += "<h2>本店课程</h2>" + "".join(course_link_row(c, here + "#cid=" + c["id"]) for c in courses)
        body += '<p class="card"><a href="%s">查看全部课程</a></p>' % e(here + "#morecourse_sid=" + s["id"])
        body += "<h2>本店老师</h2>" + "".join(
            teacher_link_row(t, here + "#tid=" + t["uid"]) for t in w.teachers_of_store(s["id"]))
    return page(s["name"], body)


def map_page(s):
    """One store's map page: its name, address and position, and the
    navigation link (a fragment clickbtn=clickbtn on the page itself), which
    the map screen answers with the route choice. No map kit here: the
    position is given in figures."""
    body = '<img class="hero" src="%s" alt=""><h1>%s</h1>' % (PIC + w.store_picture(s, "big"), e(s["name"]))
    body += '<div class="card"><p>%s</p><p>北纬%.4f° 东经%.4f°</p><p class="muted">距你%.1fkm</p></div>' % (
        e(w.full_address(s)), s["lat"], s["lng"], w.distance_km(s))
    body += ('<div class="card"><a href="#clickbtn=clickbtn" style="display:block;background:#1eb482;color:#fff;'
             'text-align:center;padding:10px 0;text-decoration:none;font-size:16px">导航到这里</a></div>')
    return page(s["name"], body)


def store_pictures_page(s):
    body = "<h1>%s</h1>" % e(s["name"])
    body += '<img class="hero" src="%s" alt="">' % (PIC + w.store_picture(s, "big"))
    for r in s["rooms"]:
        body += '<h2>%s</h2><img class="hero" src="%s" alt="">' % (e(r["desc"]), PIC + w.room_picture(r))
    return page(s["name"], body)


def room_page(s, r):
    body = '<img class="hero" src="%s" alt=""><h1>%s · %s</h1>' % (PIC + w.room_picture(r), e(s["name"]), e(r["desc"]))
    body += '<div class="card"><p>%s · %s平米 · 最多%s人</p><p class="price">平日 ¥%s/小时 · 周末 ¥%s/小时</p></div>' % (
        e(r["desc_app"]), r["area"], r["max_member"], r["price_weekday"], r["price_weekend"])
    return page(r["desc"], body)


def search_world():
    """What the search page is made of, per request, by the stand-in
    (discovery_actions.py): each store, course and teacher with the texts a
    keyword is looked for in and its row on the page, in the page's order."""
    here = H5 + "search.html"
    stores = []
    for s in w.stores_by_distance():
        q = urllib.parse.urlencode({"classroom": "classroom", "sid": s["id"], "title": s["name"],
                                    "address": w.full_address(s), "tags": s["tags"]})
        stores.append({"texts": [s["name"], s["tags"], w.instruction(s), w.full_address(s)],
                       "row": ('<a class="row" href="%s"><img src="%s" alt=""><b>%s</b><br>'
                               '<span class="muted">%s</span><br>%.1fkm</a>') % (
                           e(here + "?" + q), PIC + w.store_picture(s, "small"), e(s["name"]),
                           e(w.full_address(s)), w.distance_km(s))})
    courses = [{"texts": [c["name"], c["desc"], w.teacher(c["teacher"])["tags"], w.teacher(c["teacher"])["real_name"]],
                "row": course_link_row(c, here + "#cid=" + c["id"])} for c in w.COURSES]
    teachers = [{"texts": [t["real_name"], t["tags"], t["info"]], "row": teacher_link_row(t, here + "#tid=" + t["uid"])}
                for t in w.TEACHERS]
    return {"page": page("搜索结果", "{{results}}"), "stores": stores, "courses": courses, "teachers": teachers}


def special_page(b):
    here = H5 + "special.html?id=" + b["id"]
    body = '<img class="hero" src="%s" alt=""><h1>%s</h1><p class="card">%s</p>' % (
        PIC + b["pic_name"], e(b["title"]), e(b["subtitle"]))
    if b["courses"]:
        body += "<h2>课程</h2>" + "".join(
            course_link_row(w.course(c), here + "#subject_c=" + c) for c in b["courses"])
    if b["teachers"]:
        body += "<h2>老师</h2>" + "".join(
            teacher_link_row(w.teacher(t), here + "#subject_t=" + t) for t in b["teachers"])
    return page(b["title"], body)


def activity_page(b):
    near = w.stores_by_distance()[:3]
    body = '<img class="hero" src="%s" alt=""><h1>%s</h1>' % (PIC + b["pic_name"], e(b["title"]))
    body += '<div class="card"><p>活动期间，新注册用户首次预订任一门店课室享九折优惠，每位用户限一次。</p>'
    body += '<p><a href="%s">注册领取</a></p></div><h2>离你最近的门店</h2>' % e(H5 + "activity.html?register=register")
    for s in near:
        body += '<div class="row"><img src="%s" alt=""><b>%s</b><br><span class="muted">%s</span></div>' % (
            PIC + w.store_picture(s, "small"), e(s["name"]), e(w.full_address(s)))
    return page(b["title"], body)


def text_page(title, paragraphs):
    return page(title, "<h1>%s</h1>" % e(title) + "".join('<p class="card">%s</p>' % e(p) for p in paragraphs))


def pages():
    write("h5_v6/demo.css", STYLE)
    for s in w.STORES:
        write("h5_v6/classroomdetail.html/sid=%s.html" % s["id"], venue_page(s))
        write("h5_v6/picdes.html/sid=%s.html" % s["id"], store_pictures_page(s))
        for r in s["rooms"]:
            write("h5_v6/picclass.html/typeid=%s.html" % r["id"], room_page(s, r))
    write("h5_v6/classroomdetail.html/default.html", venue_page(w.stores_by_distance()[0]))
    for s in w.STORES:
        # Asked for by its `to`, the one field every map link of the store carries.
        write("h5_v6/trapmap2.html/to=%s.html" % map_position(s)[0], map_page(s))
    specials = [b for b in w.BANNERS if b["tab"] in ("course", "teacher")]
    for b in specials:
        write("h5_v6/special.html/id=%s.html" % b["id"], special_page(b))
    write("h5_v6/special.html/default.html", special_page(specials[0]))
    write("h5_v6/activity.html/default.html", activity_page(next(b for b in w.BANNERS if b["tab"] == "activity")))
    write("h5_v6/agreement.html/default.html", text_page("用户协议", [
        "欢迎使用课室预订。预订课室、报名课程前，请阅读本协议。",
        "课室按小时预订；可取消1天后使用、尚未绑定课程的课室，退单收取退单金额的1%手续费，退款3-5个工作日内原路返回；课程报名后按课时计费。",
        "我们只在提供服务所需的范围内使用你的手机号与位置。"]))
    write("h5_v6/help.html/default.html", text_page("帮助中心", [
        "如何预订课室：在首页选择门店，点开课室，选择日期与时段后提交订单。",
        "如何报名课程：在课程页选择课程，查看开课时间后报名并付款。",
        "如何观看课堂直播：已报名课程的课堂开始后，在我的课程中点开直播。"]))


# ---- The booking and order worlds

def hours(start, end):
    return (int(end[:-2]) * 60 + int(end[-2:]) - int(start[:-2]) * 60 - int(start[-2:])) // 60


def money(value):
    return "%.2f" % value


def booking_world():
    stores = []
    for s in w.STORES:
        stores.append({
            "sid": s["id"], "name": s["name"], "address": w.full_address(s), "open": list(s["open"]),
            "tags": s["tags"],
            "room_types": [{"type_id": r["id"], "desc": r["desc"], "rooms": w.room_ids(r),
                            "price_weekday": r["price_weekday"], "price_weekend": r["price_weekend"],
                            "max_member": r["max_member"], "deposit": w.deposit_of(r),
                            "pic": PIC + w.room_picture(r)} for r in s["rooms"]],
            "devices": [{"id": i, "name": n, "fee": f, "unit": u, "stock": k} for i, n, f, u, k in w.devices_of(s)]})
    write("booking.json", {"partner": w.PARTNER, "wallets": {w.DEMO_USER: w.DEMO_WALLET}, "stores": stores,
                           "coupons": {w.DEMO_USER: w.COUPONS}, "new_user_coupon": w.NEW_USER_COUPON})


def order_sub(o, sub):
    s, r = w.room(sub["room"])
    devices = {d[0]: d for d in w.devices_of(s)}
    price = float(r["price_weekday"])
    per_room = price * hours(sub["start"], sub["end"])
    device_day = sum(float(devices[i][2]) * n for i, n in sub.get("devices", {}).items()) * sub["rooms"]
    rooms = []
    for day in sub["days"]:
        for k in range(sub["rooms"]):
            rooms.append({"id": "%s%02d" % (sub["id"], len(rooms) + 1), "day": day, "start_time": sub["start"],
                          "end_time": sub["end"], "room_id": w.room_ids(r)[k], "room_no": "%s-%d" % (r["desc"], k + 1),
                          "video_pas": sub.get("video", ""), "fee": money(per_room), "single_fee": money(price),
                          # A date group's device refund rides on its first room-date.
                          "device_refund": money(device_day if k == 0 else 0),
                          "is_refund": "1" if day in sub.get("refunded", []) else "0",
                          "is_weekend": "0", "course_schedule": [], "commission": "0", "coupon_id": "0",
                          "coupon_no": "", "pid": ""})
    fee = per_room * sub["rooms"] * len(sub["days"]) + device_day * len(sub["days"])
    return fee, {
        "id": sub["id"], "sid": s["id"], "sname": s["name"], "type_desc": r["desc"], "type_id": r["id"],
        # Not arranged yet: the arrangement screens set these (orders_actions.py).
        "use_desc": "", "use_id": "", "student_desc": "", "student_type": "",
        "room_count": str(sub["rooms"]),
        "total_hour": str(hours(sub["start"], sub["end"]) * sub["rooms"] * len(sub["days"])),
        "max_member": r["max_member"], "pic_url": PIC + w.room_picture(r), "device_free": [],
        "device_nofree": [{"device_name": devices[i][1], "num": str(n)} for i, n in sub.get("devices", {}).items()],
        # The date range, week days and adjustments follow from the dates the
        # days fall on, which the stand-in knows (orders_actions.booking_form).
        "saddress": w.full_address(s), "tags": s["tags"], "start_time": sub["start"],
        "end_time": sub["end"], "course_id": "0", "fee": money(fee), "order3": rooms}


def orders_world():
    contact = w.CONTACTS[0]
    orders = []
    for o in w.ORDERS:
        subs = [order_sub(o, sub) for sub in o["subs"]]
        fee = sum(f for f, _ in subs)
        refunded = sum(float(r["fee"]) + float(r["device_refund"]) for _, s in subs for r in s["order3"]
                       if r["is_refund"] == "1")
        coupon = next((c for c in w.COUPONS if c["id"] == o.get("coupon")), None)
        discount = float(coupon["discount"]) if coupon else 0
        orders.append({"id": o["id"], "uid": w.DEMO_USER, "trade_id": "T" + o["id"], "status": o["status"],
                       "fee": money(fee), "real_fee": money(fee - discount), "coupon_fee": money(discount),
                       "contact_name": contact["name"], "contact_mobile": contact["mobile"],
                       "remark": o.get("remark", ""), "is_refund": "0", "coupon_id": o.get("coupon", "0"),
                       # Nothing refunded is "0", as the server writes it (the detail tells the two apart).
                       "order2": [s for _, s in subs], "age": o["age"],
                       "refund_fee_total": money(refunded) if refunded else "0"})
    course_orders = []
    for o in w.COURSE_ORDERS:
        c = w.course(o["course"])
        s = w.store(c["store"])
        start = c["hour"].replace(":", "").lstrip("0")
        end = "%d%s" % (int(c["hour"][:2]) + 1, c["hour"][3:])
        course_orders.append({
            "order_id": o["id"], "uid": w.DEMO_USER, "status": o["status"], "course_id": c["id"],
            "course_name": c["name"], "school_name": s["name"], "countclasstime": str(len(o["lessons"])),
            "contact_name": contact["name"], "mobile": contact["mobile"],
            "real_fee": money(float(c["price"]) * len(o["lessons"])), "refund_fee": "0.00",
            "single_fee": c["price"], "pic": PIC + w.course_picture(c), "age": o["age"],
            # The course's own lessons, dated from the Monday of the stand-in's first week.
            "classlist": [{"week_day": w.lesson_day(c, n), "start_time": start, "end_time": end,
                           "single_fee": c["price"], "no": "%s-1" % s["rooms"][0]["desc"]} for n in o["lessons"]]})
    write("orders.json", {"orders": orders, "contacts": w.CONTACTS, "course_orders": course_orders,
                          "arrangement": {"uses": w.ARRANGE_USES, "student_types": w.STUDENT_TYPES,
                                          "devices": w.FREE_DEVICES,
                                          "meeting_types": [r["id"] for s in w.STORES for r in s["rooms"]
                                                            if r["is_meeting"] == "1"]},
                          "venue_platform": w.VENUE_PLATFORM,
                          # The file's room-dates are priced by their day type when the world starts.
                          "prices": {r["id"]: [r["price_weekday"], r["price_weekend"]]
                                     for s in w.STORES for r in s["rooms"]}})


def organisation_world():
    """The organisation world (org_actions.py): organisations, their members
    under the names and pictures the world gives them, the stores a course is
    published in, and the published courses, stated by their dates."""
    def pics(names):
        return [PIC + n for n in names]

    people = {}
    for uid, p in w.ORG_PEOPLE.items():
        if uid == w.DEMO_USER:
            person = {"real_name": p["real_name"], "avatar": PIC + w.DEMO_AVATAR, "show_teacher": "1"}
        else:
            t = w.teacher(uid)
            person = {"real_name": t["real_name"], "avatar": PIC + w.avatar_picture(t), "show_teacher": shown(t)}
        person["mobile"] = p["mobile"]
        if "profile" in p:
            person["profile"] = dict(p["profile"], mien=pics(p["profile"]["mien"]))
        people[uid] = person
    orgs = []
    for o in w.ORGANISATIONS:
        org = {k: v for k, v in o.items() if k != "store"}
        org["logo"] = PIC + w.store_picture(w.store(o["store"]), "small")
        for key in ("contact_pic", "register_pic", "corporation_pic"):
            org[key] = PIC + o[key] if o[key] else ""
        org["mien"] = pics(o["mien"])
        orgs.append(org)
    stores = []
    for sid in w.ORG_STORES:
        s = w.store(sid)
        first = s["rooms"][0]
        stores.append({"sid": sid, "name": s["name"], "address": s["address"], "start_time": s["open"][0],
                       "end_time": s["open"][1],
                       "rooms": [{"room_id": rid, "room_no": "%s-%d" % (first["desc"], k + 1)}
                                 for k, rid in enumerate(w.room_ids(first)[:2])]})
    courses = [{"id": c["id"], "owner": w.DEMO_USER, "name": c["name"], "desc": c["desc"], "teacher_id": c["teacher"],
                "school_id": c["store"], "course_status": w.org_course_state(c), "pics": pics(w.org_course_pictures(c)),
                "have_enroll": str(c["enrolled"]), "remain_count": str(c["seats"] - c["enrolled"]),
                "total_count": str(c["seats"]), "single_price": c["price"], "update_time": "1765600000",
                "course_info": c["plan"]} for c in w.ORG_COURSES]
    write("organisation.json", {"publish_status": 5, "organisations": orgs, "people": people,
                                "blacklists": w.ORG_BLACKLISTS, "tags": w.ORG_TAGS, "stores": stores,
                                "courses": courses})
    # The member list the stand-in answers from this world, as a reply file
    # too (the fixture router's answer where the world holds no organisation
    # for the asker): the demo user's organisation, by the stand-in's own
    # mapping of a member.
    world = org_actions.OrgActions(os.path.join(HERE, "organisation.json"))
    write("api_v6/user_api.php/organization_members.json", world.organization_members({"uid": w.DEMO_USER}))


USERS = os.path.join(HERE, "..", "account", "users.json")


def follows():
    """The demo user's follows in the users file: the world's rows (the
    stand-in dates and states the courses'), the rest of the file untouched."""
    with open(USERS, encoding="utf-8") as f:
        doc = json.load(f)
    user = next(u for u in doc["users"] if u["id"] == w.DEMO_USER)
    user["follows"] = {"teachers": [teacher_follow_row(w.teacher(t)) for t in w.DEMO_FOLLOWS["teachers"]],
                       "courses": [course_follow_row(w.course(c)) for c in w.DEMO_FOLLOWS["courses"]]}
    with open(USERS, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)


def main():
    booking_world()
    orders_world()
    organisation_world()
    home_replies()
    discovery_world()
    teacher_replies()
    other_replies()
    pages()
    follows()


if __name__ == "__main__":
    main()
