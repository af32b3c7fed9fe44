"""The demo's little world: stores in one city around the demo location, their
rooms, the teachers and the courses, each named once with its id, address and
links. make_demo.py writes every demo reply and page from it, and
pic/make_pictures.py draws every picture it names, so the replies agree with
each other and with the pictures. The demo location (config/demo.json) is
People's Square in Shanghai; every store lies within a few kilometres of it.
"""

import math

CITY = "上海市"
DEMO_LAT, DEMO_LNG = 31.2304, 121.4737
# The offset of the other map datum some replies carry beside the plain one.
BD_DLAT, BD_DLNG = 0.0060, 0.0065
APP_VERSION = "1.0"  # config/settings.json "app.version"

DISTRICTS = [
    {"id": "1", "dist_name": "黄浦区"},
    {"id": "2", "dist_name": "静安区"},
    {"id": "3", "dist_name": "徐汇区"},
    {"id": "4", "dist_name": "长宁区"},
]


def _room(rid, desc, desc_app, kind, members, weekday, weekend, area, meeting="0"):
    return {"id": rid, "desc": desc, "desc_app": desc_app, "kind": kind, "max_member": str(members),
            "price_weekday": "%.2f" % weekday, "price_weekend": "%.2f" % weekend, "area": str(area),
            "is_meeting": meeting}


STORES = [
    {"id": "11", "name": "人民广场琴房", "dist": "1", "address": "黄浦区西藏中路268号", "lat": 31.2328, "lng": 121.4752,
     "phone": "021-63500011", "tags": "地铁直达 钢琴房", "open": ("830", "2200"), "type": "1", "kind": "piano",
     "wall": "#f3e6cf", "floor": "#b88a5a", "instruction": "{rooms}间独立琴房，立式与三角钢琴，隔音良好。",
     "rooms": [_room("111", "钢琴房", "立式钢琴 2-4人", "piano", 4, 60, 80, 12),
               _room("112", "大琴房", "三角钢琴 6人", "piano", 6, 120, 150, 25)]},
    {"id": "12", "name": "南京东路音乐教室", "dist": "1", "address": "黄浦区南京东路300号5楼", "lat": 31.2376,
     "lng": 121.4822, "phone": "021-63500012", "tags": "声乐 合唱", "open": ("830", "2200"), "type": "1",
     "kind": "voice", "wall": "#e4ecf4", "floor": "#9c7a58", "instruction": "声乐教室与合唱排练厅，配专业音响。",
     "rooms": [_room("121", "声乐教室", "音响 8人", "voice", 8, 80, 100, 20),
               _room("122", "合唱厅", "阶梯站台 30人", "voice", 30, 200, 260, 60)]},
    {"id": "13", "name": "新天地艺术空间", "dist": "1", "address": "黄浦区马当路222号", "lat": 31.2190, "lng": 121.4730,
     "phone": "021-63500013", "tags": "吉他 乐队排练", "open": ("830", "2200"), "type": "2", "kind": "guitar",
     "wall": "#efe2d8", "floor": "#8d6a4c", "instruction": "吉他教室与乐队排练室，鼓组与音箱齐全。",
     "rooms": [_room("131", "吉他教室", "6把吉他 6人", "guitar", 6, 70, 90, 18),
               _room("132", "排练室", "鼓组 音箱 5人", "drum", 5, 120, 150, 22)]},
    {"id": "14", "name": "静安寺琴行教室", "dist": "2", "address": "静安区南京西路1700号", "lat": 31.2235, "lng": 121.4452,
     "phone": "021-62480014", "tags": "钢琴 考级", "open": ("830", "2200"), "type": "1", "kind": "piano",
     "wall": "#f6efe3", "floor": "#a87b4f", "instruction": "琴行二楼的钢琴教室，考级前可整日包场练习。",
     "rooms": [_room("141", "钢琴房", "立式钢琴 3人", "piano", 3, 55, 75, 10)]},
    {"id": "15", "name": "江宁路舞蹈室", "dist": "2", "address": "静安区江宁路428号", "lat": 31.2338, "lng": 121.4533,
     "phone": "021-62480015", "tags": "舞蹈 把杆 镜墙", "open": ("830", "2200"), "type": "1", "kind": "dance",
     "wall": "#f4e4ec", "floor": "#c9a27a", "instruction": "整面镜墙与把杆，木地板，适合芭蕾与中国舞。",
     "rooms": [_room("151", "舞蹈室", "镜墙 把杆 15人", "dance", 15, 150, 180, 50),
               _room("152", "小舞蹈室", "镜墙 6人", "dance", 6, 90, 110, 25)]},
    {"id": "16", "name": "徐家汇音乐中心", "dist": "3", "address": "徐汇区漕溪北路18号", "lat": 31.1950, "lng": 121.4370,
     "phone": "021-64260016", "tags": "弦乐 室内乐", "open": ("830", "2200"), "type": "1", "kind": "violin",
     "wall": "#e9efe4", "floor": "#9a7450", "instruction": "弦乐教室与室内乐排练厅，提供谱架与琴凳。",
     "rooms": [_room("161", "弦乐教室", "谱架 8人", "violin", 8, 80, 100, 20),
               _room("162", "会议室", "投影 12人", "meeting", 12, 100, 120, 30, "1")]},
    {"id": "17", "name": "衡山路书画院", "dist": "3", "address": "徐汇区衡山路10号", "lat": 31.2068, "lng": 121.4460,
     "phone": "021-64260017", "tags": "书法 古筝 国学", "open": ("830", "2200"), "type": "2", "kind": "calligraphy",
     "wall": "#f5f0e2", "floor": "#8b6440", "instruction": "老洋房里的书画与古筝教室，长桌宣纸常备。",
     "rooms": [_room("171", "书画室", "长桌 10人", "calligraphy", 10, 70, 90, 28),
               _room("172", "古筝室", "古筝 4台", "guzheng", 4, 60, 80, 15)]},
    {"id": "18", "name": "中山公园排练厅", "dist": "4", "address": "长宁区长宁路1018号", "lat": 31.2210, "lng": 121.4180,
     "phone": "021-62110018", "tags": "排练 大教室", "open": ("830", "2200"), "type": "1", "kind": "drawing",
     "wall": "#e6eef0", "floor": "#a58158", "instruction": "可容纳四十人的大教室，周末常办画展与汇报演出。",
     "rooms": [_room("181", "大教室", "画架 40人", "drawing", 40, 220, 280, 90)]},
    {"id": "19", "name": "天山路美术教室", "dist": "4", "address": "长宁区天山路341号", "lat": 31.2140, "lng": 121.4050,
     "phone": "021-62110019", "tags": "素描 水彩", "open": ("830", "2200"), "type": "2", "kind": "drawing",
     "wall": "#f2f2ea", "floor": "#b08d66", "instruction": "朝南的画室，自然光充足，画架与静物台齐全。",
     "rooms": [_room("191", "画室", "画架 12人", "drawing", 12, 90, 110, 35)]},
]

# The teachers, each known by one name (`real_name`) wherever a list, a page or a
# row shows them. `show_teacher` "0": the teacher keeps their profile hidden;
# `likes`: the likes other users gave them (the live view's recommended teachers).
TEACHERS = [
    {"uid": "501", "likes": 12, "real_name": "李晓明", "sex": "1", "store": "11", "kind": "piano",
     "tags": "钢琴,乐理,考级辅导", "shirt": "#3d6fb6", "bg": "#dfe9f5",
     "info": "音乐学院钢琴专业毕业，十年少儿钢琴教学经验，擅长启蒙与考级辅导。"},
    {"uid": "502", "likes": 37, "real_name": "王芳", "sex": "2", "store": "12", "kind": "voice",
     "tags": "声乐,合唱", "shirt": "#c0504d", "bg": "#f7e1df",
     "info": "合唱团女高音，教授成人声乐八年，重视呼吸与发声的基本功。"},
    {"uid": "503", "likes": 1500, "real_name": "张琳", "sex": "2", "store": "17", "kind": "guzheng",
     "tags": "古筝,民乐", "shirt": "#7a4b94", "bg": "#ece2f2",
     "info": "民乐团古筝演奏员，擅长传统曲目与进阶技巧。"},
    {"uid": "504", "likes": 5, "real_name": "陈杰", "sex": "1", "store": "", "kind": "guitar",
     "tags": "吉他,弹唱", "shirt": "#4f8a3c", "bg": "#e3f0dc",
     "info": "独立音乐人，教吉他弹唱十二年，三个月带你弹唱十首歌。"},
    {"uid": "505", "likes": 0, "real_name": "刘洋", "sex": "1", "store": "16", "kind": "violin",
     "tags": "小提琴,室内乐", "shirt": "#8c5a2b", "bg": "#f3e7da",
     "info": "交响乐团小提琴手，注重音准与持弓姿势，适合零基础学员。"},
    {"uid": "506", "likes": 8, "real_name": "赵敏", "sex": "2", "store": "", "kind": "dance",
     "tags": "芭蕾,中国舞", "shirt": "#d46a92", "bg": "#fae3ec",
     "info": "舞蹈学院毕业，少儿芭蕾与中国舞教学十年。"},
    {"uid": "507", "likes": 21, "real_name": "孙浩", "sex": "1", "store": "", "kind": "calligraphy",
     "tags": "书法,国学", "show_teacher": "0", "shirt": "#444444", "bg": "#efeadf",
     "info": "书法家协会会员，楷书与行书入门，讲字也讲字背后的故事。"},
    {"uid": "508", "likes": 3, "real_name": "周婷", "sex": "2", "store": "19", "kind": "drawing",
     "tags": "素描,水彩", "shirt": "#2f8f9d", "bg": "#ddf1f3",
     "info": "美术学院油画系毕业，从素描结构到水彩色彩循序渐进。"},
]

# The courses of the course and teacher tabs: weekly lessons of an hour at
# `hour`, `weeks` of them, the first `start` days after the Monday of the week
# the stand-in starts in (discovery_actions.py dates them), so that their week
# days hold on any day it starts. 少儿钢琴启蒙 began two weeks before (the
# demo user's course orders hold some of its lessons); the others begin later.
COURSES = [
    {"id": "1024", "name": "少儿钢琴启蒙", "teacher": "501", "store": "11", "price": "120.00", "kind": "piano",
     "colour": "#f0dcc0", "start": -8, "weeks": 12, "hour": "09:00",
     "desc": "面向五到八岁儿童的钢琴启蒙课：认识键盘与五线谱，练习简单的双手曲目，培养节奏感和音乐兴趣。"},
    {"id": "1025", "name": "成人声乐入门", "teacher": "502", "store": "12", "price": "98.50", "kind": "voice",
     "colour": "#dbe6f0", "start": 5, "weeks": 10, "hour": "19:00",
     "desc": "从呼吸、共鸣到咬字，零基础成人也能唱好一首完整的歌。"},
    {"id": "1026", "name": "古筝进阶", "teacher": "503", "store": "17", "price": "150.00", "kind": "guzheng",
     "colour": "#efe4d2", "start": 7, "weeks": 8, "hour": "14:00",
     "desc": "摇指、扫摇与快速指序的系统训练，学完可演奏《战台风》选段。"},
    {"id": "1027", "name": "民谣吉他弹唱", "teacher": "504", "store": "13", "price": "88.00", "kind": "guitar",
     "colour": "#e5efdc", "start": 8, "weeks": 12, "hour": "20:00",
     "desc": "和弦、扫弦节奏与边弹边唱，每两周学会一首新歌。"},
    {"id": "1028", "name": "小提琴基础", "teacher": "505", "store": "16", "price": "135.00", "kind": "violin",
     "colour": "#f2e2d2", "start": 6, "weeks": 12, "hour": "10:30",
     "desc": "持琴、持弓与空弦练习，逐步过渡到简单乐曲。"},
    {"id": "1029", "name": "少儿芭蕾", "teacher": "506", "store": "15", "price": "110.00", "kind": "dance",
     "colour": "#f8e1ea", "start": 5, "weeks": 12, "hour": "09:30",
     "desc": "芭蕾基本站姿、手位与脚位，提升孩子的形体与协调。"},
    {"id": "1030", "name": "硬笔书法", "teacher": "507", "store": "17", "price": "60.00", "kind": "calligraphy",
     "colour": "#efe9dc", "start": 6, "weeks": 8, "hour": "16:00",
     "desc": "笔画、偏旁与结构，八周写出一手工整的楷书。"},
    {"id": "1031", "name": "素描入门", "teacher": "508", "store": "19", "price": "80.00", "kind": "drawing",
     "colour": "#e4eef0", "start": 7, "weeks": 10, "hour": "13:30",
     "desc": "线条、明暗与透视，从几何体画到静物。"},
    {"id": "1032", "name": "钢琴考级辅导", "teacher": "501", "store": "14", "price": "180.00", "kind": "piano",
     "colour": "#f3e3cc", "start": 12, "weeks": 6, "hour": "18:30",
     "desc": "考级曲目逐首精讲，模拟考试与临场心态辅导。"},
    {"id": "1033", "name": "流行声乐进阶", "teacher": "502", "store": "12", "price": "128.00", "kind": "voice",
     "colour": "#dde3f3", "start": 13, "weeks": 8, "hour": "19:30",
     "desc": "混声、真假声转换与歌曲处理，课程结束录制一首作品。"},
    {"id": "1034", "name": "中国舞基础", "teacher": "506", "store": "15", "price": "100.00", "kind": "dance",
     "colour": "#f6e3e3", "start": 6, "weeks": 10, "hour": "15:00",
     "desc": "身韵、手眼身法步，学习一支完整的民族舞小品。"},
    {"id": "1035", "name": "水彩画周末班", "teacher": "508", "store": "18", "price": "95.00", "kind": "drawing",
     "colour": "#e0eef5", "start": 5, "weeks": 8, "hour": "10:00",
     "desc": "湿画法与干画法，每周末完成一幅风景小品。"},
]

# Topics shown as banners on the course and teacher tabs, and the activity page.
BANNERS = [
    {"id": "31", "tab": "course", "title": "寒假钢琴专题", "subtitle": "启蒙与考级，李晓明老师主讲", "kind": "piano",
     "colour": "#d9534f", "pic_name": "special_31.jpg", "courses": ["1024", "1032"], "teachers": ["501"]},
    {"id": "32", "tab": "course", "title": "周末艺术课", "subtitle": "画画、书法与舞蹈", "kind": "drawing",
     "colour": "#3c8dbc", "pic_name": "special_32.jpg", "courses": ["1031", "1035", "1030", "1029"],
     "teachers": ["508"]},
    {"id": "12", "tab": "teacher", "title": "名师推荐", "subtitle": "八位老师，总有一位适合你", "kind": "violin",
     "colour": "#5b6ee1", "pic_name": "teacher_special_12.jpg", "courses": ["1028"],
     "teachers": ["501", "502", "503", "504", "505", "506", "507", "508"]},
    {"id": "1", "tab": "activity", "title": "新用户订课室立减", "subtitle": "首次预订享九折", "kind": "meeting",
     "colour": "#f0883e", "pic_name": "activity_1.jpg", "courses": [], "teachers": []},
]


# ---- Look-ups and derived values

def store(sid):
    return next(s for s in STORES if s["id"] == sid)


def teacher(uid):
    return next(t for t in TEACHERS if t["uid"] == uid)


def course(cid):
    return next(c for c in COURSES if c["id"] == cid)


def district(did):
    return next(d for d in DISTRICTS if d["id"] == did)


def full_address(s):
    return CITY + s["address"]


CHINESE_DIGITS = "零一二三四五六七八九"


def chinese_number(n):
    """A count below a hundred in Chinese figures (6 六, 10 十, 12 十二, 40 四十)."""
    tens, ones = divmod(n, 10)
    if not 0 <= n < 100:
        raise ValueError(n)
    if tens == 0:
        return CHINESE_DIGITS[ones]
    return ("" if tens == 1 else CHINESE_DIGITS[tens]) + "十" + (CHINESE_DIGITS[ones] if ones else "")


def instruction(s):
    """The store's description, its count of rooms ({rooms}) the world's."""
    return s["instruction"].format(rooms=chinese_number(sum(len(room_ids(r)) for r in s["rooms"])))


def lesson_day(c, n):
    """Days after the Monday of the stand-in's first week of the course's lesson n (0 the first)."""
    return c["start"] + 7 * n


def distance_km(s):
    """Great-circle distance from the demo location."""
    r = 6371.0
    p1, p2 = math.radians(DEMO_LAT), math.radians(s["lat"])
    dp, dl = p2 - p1, math.radians(s["lng"] - DEMO_LNG)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * r * math.asin(math.sqrt(a))


def stores_by_distance():
    return sorted(STORES, key=distance_km)


def org_name(t):
    return store(t["store"])["name"] if t["store"] else ""


def teacher_area(t):
    """The district a teacher teaches in, as the live view names it (黄浦): their
    store's, else the store of their first course."""
    where = store(t["store"] or courses_of_teacher(t["uid"])[0]["store"])
    return district(where["dist"])["dist_name"].rstrip("区")


def courses_of_teacher(uid):
    return [c for c in COURSES if c["teacher"] == uid]


def courses_of_store(sid):
    return [c for c in COURSES if c["store"] == sid]


def teachers_of_store(sid):
    uids = []
    for c in courses_of_store(sid):
        if c["teacher"] not in uids:
            uids.append(c["teacher"])
    return [teacher(u) for u in uids]


# Picture names (pic/<name>), one place for the replies and the drawing script.
def store_picture(s, size):
    return "store_%s_%s.jpg" % (s["id"], size)


def room_picture(r):
    return "room_%s.jpg" % r["id"]


def course_picture(c, which="a"):
    return "course_%s_%s.jpg" % (c["id"], which)


def avatar_picture(t):
    return "avatar_%s.jpg" % t["uid"]


def teacher_picture(t, which):
    return "teacher_%s_%s.jpg" % (t["uid"], which)


# ---- The demo user's booking world (booking.json and orders.json)

DEMO_USER = "10086"  # tools/api_server/account/users.json: 13800000000 / demo1234
DEMO_AVATAR = "avatar_demo.jpg"  # the demo user's picture (users.json names it)
# The wallet's partner and the demo user's member (tools/wallet_gateway/demo/gateway.json).
PARTNER = {"token": "VT-PARTNER-DEMO"}  # its host key is made at each demo start
DEMO_WALLET = {"pay_uid": "880001", "signatureKey": "demo-sign-key-not-a-secret",
               "cipherKey": "demo-des-key-not-a-secret"}

# Rooms of each type a store has (3 unless named); the small piano room is the only one of its kind.
ROOM_COUNTS = {"141": 1, "122": 1, "181": 2}

# Devices a store lends per room and day: (id, name, fee, unit, stock per day).
COMMON_DEVICES = [("5", "投影仪", "50", "台", 3), ("6", "音响", "30", "套", 2)]
KIND_DEVICES = {"piano": [("7", "节拍器", "10", "个", 6)], "dance": [("8", "瑜伽垫", "5", "张", 30)],
                "drawing": [("9", "画架", "15", "个", 20)], "voice": [("10", "麦克风", "20", "支", 8)]}


def room_ids(r):
    return ["%s%d" % (r["id"], i + 1) for i in range(ROOM_COUNTS.get(r["id"], 3))]


def devices_of(s):
    return COMMON_DEVICES + KIND_DEVICES.get(s["kind"], [])


def deposit_of(r):
    return "200" if float(r["price_weekday"]) >= 100 else "100"


def room(rid):
    for s in STORES:
        for r in s["rooms"]:
            if r["id"] == rid:
                return s, r
    raise KeyError(rid)


CONTACTS = [
    {"id": "31", "uid": DEMO_USER, "name": "王小明", "mobile": "13800000000", "isdefault": "1"},
    {"id": "32", "uid": DEMO_USER, "name": "李华", "mobile": "13900000000", "isdefault": "0"},
]

# The demo user's coupons: type "1" takes `discount` off an order of `full` or
# more; type "2" (满送) gives an hour of the room at a weekend booking of `full`.
# Validity in days from the day the stand-in starts (start_day, end_day): valid
# on whatever date the demo runs.
COUPONS = [
    {"id": "501", "batch_name": "新用户立减券", "type": "1", "discount": "50", "full": "300",
     "desc": "满300元可用", "start_day": -365, "end_day": 730, "is_used": "0"},
    {"id": "502", "batch_name": "周末满送券", "type": "2", "discount": "0", "full": "500",
     "desc": "周末预订满500元赠送一小时课室使用时间，每个订单限用一张，不与其他优惠同时使用",
     "start_date": "", "end_date": "", "is_used": "0"},
    {"id": "503", "batch_name": "老用户回馈券", "type": "1", "discount": "30", "full": "200",
     "desc": "满200元可用", "start_day": -365, "end_day": 730, "is_used": "1"},
]

# The coupon every newly registered user is given (a copy under an id of its own).
NEW_USER_COUPON = COUPONS[0]

# The demo user's classroom orders. Each sub-order books one room type: `days`
# are days after the day the stand-in starts (negative: before), `rooms` rooms a
# day from `start` to `end`, `devices` {device id: units per room}. Fees follow
# from the room type's weekday price and the devices' fees, so every subtotal is
# the sum of its parts. `age`: seconds since the order was made; `refunded`:
# days whose rooms were refunded already; `video`: the live-view password of a
# paid booking's rooms (its room-dates' `video_pas`), which the online watch
# answers with the booking's room-date running at the world's time, else the
# next, else the last. 9109's room runs from 0:00 to 23:00 (though the store
# opens 8:30 to 22:00) on the day before the stand-in starts, that day and the
# next, so that the README's demo classroom (password 12345) is live at
# whatever hour a newcomer starts the demo and tries it, through the next day,
# but for the last hour of each day (a booking is whole hours within one day).
# The booking form's untouched defaults (the next two days, the store's whole
# opening hours, one room) find two 钢琴房 of 人民广场琴房 free on both days, so
# the README's road can be taken twice before the rooms run out: no order of
# the world holds more than one of them on those days.
ORDERS = [
    {"id": "7101", "status": "0", "age": 120, "remark": "请提前开好空调", "subs": [
        {"id": "9101", "room": "112", "days": [3, 4], "rooms": 1, "start": "900", "end": "1200"},
        {"id": "9102", "room": "111", "days": [5], "rooms": 2, "start": "1400", "end": "1600"}]},
    {"id": "7102", "status": "6", "age": 86400, "subs": [
        {"id": "9103", "room": "121", "days": [7], "rooms": 1, "start": "1900", "end": "2100"}]},
    {"id": "7103", "status": "1", "age": 4 * 86400, "subs": [
        {"id": "9104", "room": "111", "days": [-3, 3, 6, 7], "rooms": 2, "start": "900", "end": "1200",
         "devices": {"5": 1}, "refunded": [6], "video": "11111"}]},
    {"id": "7104", "status": "2", "age": 2 * 86400, "subs": [
        {"id": "9105", "room": "121", "days": [4], "rooms": 1, "start": "1400", "end": "1700"}]},
    {"id": "7105", "status": "4", "age": 3 * 86400, "subs": [
        {"id": "9106", "room": "162", "days": [5], "rooms": 1, "start": "1400", "end": "1700"}]},
    {"id": "7106", "status": "100", "age": 5 * 86400, "subs": [
        {"id": "9107", "room": "151", "days": [6], "rooms": 1, "start": "1400", "end": "1600"}]},
    {"id": "7107", "status": "101", "age": 9 * 86400, "coupon": "503", "subs": [
        {"id": "9108", "room": "112", "days": [-5, -4], "rooms": 1, "start": "1400", "end": "1700",
         "video": "22222"}]},
    {"id": "7108", "status": "1", "age": 6 * 86400, "subs": [
        {"id": "9109", "room": "111", "days": [-1, 0, 1], "rooms": 1, "start": "000", "end": "2300",
         "video": "12345"}]},
]

# The venue video platform every store's cameras are reached through: the
# stand-ins ./run.sh starts (tools/cms_server), with their made-up account;
# each room's camera is a channel of it.
VENUE_PLATFORM = {"video_ip": "127.0.0.1", "video_port": "18110", "video_username": "demo-venue",
                  "video_password": "demo-venue-pw", "video_id": "1000001$1$0$1"}

# The demo user's course orders: `lessons` are the course's own lessons they
# hold (0 its first), on its days and at its hour. 8102 was paid before the
# course began; 8101, just made, holds the lessons still to come.
COURSE_ORDERS = [
    {"id": "8101", "status": "0", "age": 120, "course": "1024", "lessons": [2, 3, 4, 5, 6]},
    {"id": "8102", "status": "1", "age": 20 * 86400, "course": "1024", "lessons": [0, 1, 2, 3, 4]},
]

# What the demo user follows (tools/api_server/account/users.json, written by
# make_demo.py): each row is the world's own, dated and stated by the stand-in.
DEMO_FOLLOWS = {"teachers": ["501", "502", "503", "504", "505", "506", "507"],
                "courses": ["1024", "1027", "1031"]}

# The arrangement of a paid room booking: what the room is used for (usages in
# groups), who comes (student types) and the free devices set up for them. A
# device is offered for the usage groups and student types it names (all when
# it names none); its recommended count is per member of the room type
# (`per_member`, rounded up, at least 1) or fixed (`fixed`).
ARRANGE_USES = [
    {"puse_id": "1", "puse_name": "乐器", "use": [{"use_id": "11", "use_name": "钢琴课"},
                                                 {"use_id": "12", "use_name": "小提琴课"},
                                                 {"use_id": "13", "use_name": "吉他课"}]},
    {"puse_id": "2", "puse_name": "舞蹈", "use": [{"use_id": "21", "use_name": "芭蕾"},
                                                 {"use_id": "22", "use_name": "中国舞"}]},
    {"puse_id": "3", "puse_name": "书画", "use": [{"use_id": "31", "use_name": "书法课"},
                                                 {"use_id": "32", "use_name": "素描课"}]},
    {"puse_id": "4", "puse_name": "会议", "use": [{"use_id": "41", "use_name": "会议"},
                                                 {"use_id": "42", "use_name": "讲座"}]},
]
STUDENT_TYPES = [
    {"id": "1", "type_name": "child", "type_desc": "儿童", "is_default": "1", "sort": "1", "create_time": ""},
    {"id": "2", "type_name": "adult", "type_desc": "成人", "is_default": "0", "sort": "2", "create_time": ""},
]
FREE_DEVICES = [
    {"device_id": "41", "name": "椅子", "unit": "把", "people_relation": "1", "per_member": 1, "types": ["2"]},
    {"device_id": "44", "name": "儿童桌椅", "unit": "套", "people_relation": "1", "per_member": 1, "types": ["1"]},
    {"device_id": "42", "name": "谱架", "unit": "个", "people_relation": "0", "per_member": 0.5, "groups": ["1"]},
    {"device_id": "45", "name": "把杆", "unit": "组", "people_relation": "0", "fixed": 2, "groups": ["2"]},
    {"device_id": "46", "name": "舞蹈垫", "unit": "块", "people_relation": "1", "per_member": 1,
     "groups": ["2"], "types": ["1"]},
    {"device_id": "47", "name": "书画桌", "unit": "张", "people_relation": "1", "per_member": 1, "groups": ["3"]},
    {"device_id": "43", "name": "白板", "unit": "块", "people_relation": "2", "fixed": 1},
]


# ---- The organisation world (organisation.json): organisations, their
# members and the courses the demo user's organisation published

ORGANISATIONS = [
    {"id": "5", "name": "上海演示教育培训有限公司", "short_name": "演示教育", "store": "11", "tags": "钢琴,声乐,乐理",
     "info": "专注少儿音乐启蒙与钢琴考级辅导，拥有十余位专业教师。", "is_available": "1", "is_auth": "1",
     "auth_remark": "", "contact_name": "周敏", "contact_mobile": "13800000000",
     "contact_address": "上海市黄浦区西藏中路268号", "contact_no": "31010119900101****",
     "contact_pic": "avatar_502.jpg", "register_no": "91310101MA1FP0XXXX", "register_pic": "store_11_big.jpg",
     "corporation": "周敏", "corporation_no": "31010119900101****", "corporation_pic": "avatar_503.jpg",
     "admin": DEMO_USER, "members": [DEMO_USER, "501", "502", "503"],
     "mien": ["store_11_big.jpg", "room_111.jpg", "room_112.jpg"]},
    {"id": "6", "name": "静安弦乐艺术中心", "short_name": "弦乐中心", "store": "16", "tags": "小提琴", "info": "",
     "is_available": "1", "is_auth": "2", "auth_remark": "营业执照照片不清晰|法人身份证号与姓名不符",
     "contact_name": "刘洋", "contact_mobile": "13900000005", "contact_address": "上海市静安区", "contact_no": "",
     "contact_pic": "", "register_no": "", "register_pic": "", "corporation": "", "corporation_no": "",
     "corporation_pic": "", "admin": "505", "members": ["505"], "mien": []},
    {"id": "7", "name": "徐汇书画院", "short_name": "书画院", "store": "17", "tags": "", "info": "",
     "is_available": "1", "is_auth": "1", "auth_remark": "", "contact_name": "", "contact_mobile": "",
     "contact_address": "", "contact_no": "", "contact_pic": "", "register_no": "", "register_pic": "",
     "corporation": "", "corporation_no": "", "corporation_pic": "", "admin": "506", "members": ["506"], "mien": []},
]

# The organisation world's people: their phones and teacher profiles. A
# teacher's name, picture and whether they show their profile are the
# teacher's (TEACHERS); the demo user's picture is theirs (DEMO_AVATAR).
ORG_PEOPLE = {
    DEMO_USER: {"real_name": "演示用户", "mobile": "13800000000",
                "profile": {"sex": "1", "info": "演示机构的管理员，也教钢琴。", "tags": "钢琴,乐理",
                            "mien": ["teacher_504_a.jpg", "teacher_504_b.jpg"]}},
    "501": {"mobile": "13900000001", "profile": {"sex": "1", "info": "十年钢琴教学经验。", "tags": "钢琴,乐理",
                                                 "mien": ["teacher_501_a.jpg", "teacher_501_b.jpg"]}},
    "502": {"mobile": "13900000002", "profile": {"sex": "2", "info": "声乐老师，擅长合唱指导。", "tags": "声乐",
                                                 "mien": ["teacher_502_a.jpg"]}},
    "503": {"mobile": "13900000003"},
    "505": {"mobile": "13900000005"},
    "506": {"mobile": "13900000006"},
}
ORG_BLACKLISTS = {DEMO_USER: ["6", "7"], "501": []}
ORG_TAGS = {"1": ["钢琴", "声乐", "乐理", "吉他", "小提琴", "古筝", "舞蹈", "书法"],
            "2": ["钢琴", "乐理", "声乐", "考级", "启蒙", "合唱", "视唱练耳"]}
# The stores a course may be published in, with two rooms of their first type each.
ORG_STORES = ["11", "12", "13"]

# Published courses, each of its kind (what its pictures show: `pictures` of
# them, org_course_pictures()). `review`: where the reviewers left it ("pending" 待审核,
# "refused" 审核未通过, "cancelled" 已取消, "approved", "closed": approved with
# its enrolment finished). An approved course's state follows from its dates:
# running (进行中) when its first lesson lies before the world's first week
# and its last after it, ended (已完结) when its last lies before, so that the
# state holds on whichever day of the week the world starts (the stand-in ends
# a running course once its last lesson is over). The plan's dates are days
# after the Monday of the week the world starts in, as the course tab's are.
ORG_COURSES = [
    {"id": "9001", "name": "少儿钢琴启蒙班", "desc": "面向5到8岁的孩子，用游戏的方式认识键盘与节奏。", "teacher": "501",
     "store": "11", "review": "pending", "kind": "piano", "pictures": 2, "enrolled": 2,
     "seats": 10, "price": "120", "plan": {"start_date": 6, "end_date": 20, "repeat": "7", "start_time": 900,
                                           "end_time": 1100, "adjust": []}},
    {"id": "9002", "name": "成人声乐入门", "desc": "从呼吸与发声开始，三周唱好一首歌。", "teacher": "502", "store": "12",
     "review": "refused", "kind": "voice", "pictures": 1, "enrolled": 0, "seats": 10, "price": "150",
     "plan": {"start_date": 5, "end_date": 19, "repeat": "6", "start_time": 1400, "end_time": 1600,
              "adjust": [{"date": 12, "room_in": []}, {"date": 13, "room_in": [{"start_time": "1400",
                                                                                "end_time": "1700"}]}]}},
    {"id": "9003", "name": "乐理速成", "desc": "五线谱、音程与和弦的基础知识。", "teacher": DEMO_USER, "store": "11",
     "review": "cancelled", "kind": "theory", "pictures": 1, "enrolled": 3, "seats": 15, "price": "80",
     "plan": {"start_date": 1, "end_date": 15, "repeat": "1", "start_time": 1900, "end_time": 2100, "adjust": []}},
    {"id": "9004", "name": "钢琴考级冲刺", "desc": "考前四周集中训练。", "teacher": "501", "store": "11",
     "review": "approved", "kind": "piano", "pictures": 3, "enrolled": 6,
     "seats": 6, "price": "200",
     "plan": {"start_date": -43, "end_date": -15, "repeat": "7", "start_time": 900, "end_time": 1100, "adjust": []}},
    {"id": "9005", "name": "周末合唱团", "desc": "每周日上午合唱排练，适合有基础的成人。", "teacher": "502", "store": "12",
     "review": "approved", "kind": "voice", "pictures": 1, "enrolled": 3, "seats": 20, "price": "90",
     "plan": {"start_date": -8, "end_date": 34, "repeat": "7", "start_time": 900, "end_time": 1100, "adjust": []}},
    {"id": "9006", "name": "古筝小班课", "desc": "四人小班，从指法到完整曲目。", "teacher": "503", "store": "13",
     "review": "closed", "kind": "guzheng", "pictures": 1, "enrolled": 4, "seats": 6, "price": "160",
     "plan": {"start_date": -5, "end_date": 16, "repeat": "3", "start_time": 1830, "end_time": 2030, "adjust": []}},
]
ORG_REVIEW_STATES = {"pending": 1, "refused": 2, "cancelled": 3}


def org_course_pictures(c):
    """The published course's pictures (pic/<name>): its room, its teacher with
    the course's instrument, then its room again in another light."""
    return ["course_%s_%s.jpg" % (c["id"], which) for which in "abc"[:c["pictures"]]]


def person_of(uid):
    """How a person of the world is drawn: (sex, shirt colour); the demo user
    as their own picture (DEMO_AVATAR) shows them."""
    if uid == DEMO_USER:
        return "1", "#3f7fbf"
    t = teacher(uid)
    return t["sex"], t["shirt"]


def org_course_state(c):
    """The published course's state (course_status) as the world starts."""
    if c["review"] in ORG_REVIEW_STATES:
        return ORG_REVIEW_STATES[c["review"]]
    plan = c["plan"]
    if plan["end_date"] < 0:
        return 4
    if plan["start_date"] < 0 and plan["end_date"] > 6:
        return 6 if c["review"] == "closed" else 5
    raise ValueError("course %s runs neither before nor through the world's first week" % c["id"])
