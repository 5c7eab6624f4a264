-- The same fleet database of schema version 4 on a PostgreSQL server (see fleet_version_4.sql), as the
-- lite_report of that version stored it (TZ=UTC), dumped by pg_dump without owners or rights; psql as the
-- fleet's owner loads it into an empty database.
--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: baselines; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.baselines (
    scope text NOT NULL COLLATE pg_catalog."C",
    cluster text NOT NULL COLLATE pg_catalog."C",
    partition text NOT NULL COLLATE pg_catalog."C",
    host text NOT NULL COLLATE pg_catalog."C",
    since text NOT NULL COLLATE pg_catalog."C",
    reason text NOT NULL COLLATE pg_catalog."C",
    set_at text NOT NULL COLLATE pg_catalog."C",
    CONSTRAINT baselines_scope_check CHECK ((scope = ANY (ARRAY['fleet'::text, 'cluster'::text, 'partition'::text, 'host'::text])))
);


--
-- Name: fleet_schema; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.fleet_schema (
    application_id integer NOT NULL,
    schema_version integer NOT NULL
);


--
-- Name: host_aliases; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.host_aliases (
    cluster text NOT NULL COLLATE pg_catalog."C",
    old_host text NOT NULL COLLATE pg_catalog."C",
    new_host text NOT NULL COLLATE pg_catalog."C"
);


--
-- Name: host_rates; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.host_rates (
    run_id bigint NOT NULL,
    phase text NOT NULL COLLATE pg_catalog."C",
    cluster text NOT NULL COLLATE pg_catalog."C",
    host text NOT NULL COLLATE pg_catalog."C",
    partition text NOT NULL COLLATE pg_catalog."C",
    program text NOT NULL COLLATE pg_catalog."C",
    run_time text NOT NULL COLLATE pg_catalog."C",
    rate double precision
);


--
-- Name: host_series; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.host_series (
    program text NOT NULL COLLATE pg_catalog."C",
    phase text NOT NULL COLLATE pg_catalog."C",
    cluster text NOT NULL COLLATE pg_catalog."C",
    host text NOT NULL COLLATE pg_catalog."C",
    partition text NOT NULL COLLATE pg_catalog."C",
    "position" bigint NOT NULL,
    heading text NOT NULL COLLATE pg_catalog."C",
    unit text NOT NULL COLLATE pg_catalog."C",
    latest_run_id bigint NOT NULL,
    latest_run_time text NOT NULL COLLATE pg_catalog."C",
    latest_rate double precision,
    earlier_median double precision,
    earlier_runs bigint NOT NULL,
    baseline_since text COLLATE pg_catalog."C",
    baseline_reason text COLLATE pg_catalog."C"
);


--
-- Name: phases; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.phases (
    run_id bigint NOT NULL,
    phase text NOT NULL COLLATE pg_catalog."C",
    "position" bigint NOT NULL,
    heading text NOT NULL COLLATE pg_catalog."C",
    unit text NOT NULL COLLATE pg_catalog."C",
    overall_rate double precision,
    overall_mb_per_sec double precision,
    improvement double precision,
    mean_rate double precision,
    mean_unit text NOT NULL COLLATE pg_catalog."C",
    mean_mb_per_sec double precision
);


--
-- Name: retired_hosts; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.retired_hosts (
    cluster text NOT NULL COLLATE pg_catalog."C",
    host text NOT NULL COLLATE pg_catalog."C",
    retired_at text NOT NULL COLLATE pg_catalog."C"
);


--
-- Name: run_contents; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.run_contents (
    run_id bigint NOT NULL,
    content bytea NOT NULL
);


--
-- Name: runs; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.runs (
    run_id bigint NOT NULL,
    content_hash bigint NOT NULL,
    source text NOT NULL COLLATE pg_catalog."C",
    program text NOT NULL COLLATE pg_catalog."C",
    stream text NOT NULL COLLATE pg_catalog."C",
    run_time text NOT NULL COLLATE pg_catalog."C",
    time_source text NOT NULL COLLATE pg_catalog."C",
    date_text text COLLATE pg_catalog."C",
    time_zone text COLLATE pg_catalog."C",
    coordinator_host text COLLATE pg_catalog."C",
    process_count bigint NOT NULL,
    cluster text DEFAULT ''::text NOT NULL COLLATE pg_catalog."C",
    partition text DEFAULT ''::text NOT NULL COLLATE pg_catalog."C",
    cpu_model text COLLATE pg_catalog."C",
    ranks_per_node bigint,
    job_id text COLLATE pg_catalog."C",
    attempt bigint,
    CONSTRAINT runs_time_source_check CHECK ((time_source = ANY (ARRAY['name'::text, 'file'::text])))
);


--
-- Name: runs_run_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.runs ALTER COLUMN run_id ADD GENERATED BY DEFAULT AS IDENTITY (
    SEQUENCE NAME public.runs_run_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: timed_runs; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.timed_runs (
    run_id bigint NOT NULL,
    phase text NOT NULL COLLATE pg_catalog."C",
    rank bigint NOT NULL,
    host text COLLATE pg_catalog."C",
    seconds double precision,
    rate double precision,
    mb_per_sec double precision
);


--
-- Data for Name: baselines; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.baselines (scope, cluster, partition, host, since, reason, set_at) FROM stdin;
\.


--
-- Data for Name: fleet_schema; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.fleet_schema (application_id, schema_version) FROM stdin;
1279874117	4
\.


--
-- Data for Name: host_aliases; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.host_aliases (cluster, old_host, new_host) FROM stdin;
\.


--
-- Data for Name: host_rates; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.host_rates (run_id, phase, cluster, host, partition, program, run_time, rate) FROM stdin;
1	float_streaming		node-a		processors_lite	2026-12-01 09:00:00	53.4821
1	float_streaming		node-b		processors_lite	2026-12-01 09:00:00	53.6514
1	float_streaming		node-c		processors_lite	2026-12-01 09:00:00	53.6382
1	integer_streaming		node-a		processors_lite	2026-12-01 09:00:00	42.7857
1	integer_streaming		node-b		processors_lite	2026-12-01 09:00:00	42.9211
1	integer_streaming		node-c		processors_lite	2026-12-01 09:00:00	42.9105
1	logic_streaming		node-a		processors_lite	2026-12-01 09:00:00	106.964
1	logic_streaming		node-b		processors_lite	2026-12-01 09:00:00	107.303
1	logic_streaming		node-c		processors_lite	2026-12-01 09:00:00	107.276
2	float_streaming		node-a		processors_lite	2026-12-01 03:00:00	53.5445
2	float_streaming		node-b		processors_lite	2026-12-01 03:00:00	53.8886
2	float_streaming		node-c		processors_lite	2026-12-01 03:00:00	35.7914
2	integer_streaming		node-a		processors_lite	2026-12-01 03:00:00	42.8356
2	integer_streaming		node-b		processors_lite	2026-12-01 03:00:00	43.1109
2	integer_streaming		node-c		processors_lite	2026-12-01 03:00:00	28.6331
2	logic_streaming		node-a		processors_lite	2026-12-01 03:00:00	107.089
2	logic_streaming		node-b		processors_lite	2026-12-01 03:00:00	107.777
2	logic_streaming		node-c		processors_lite	2026-12-01 03:00:00	71.5828
3	float_streaming		node-x		processors_lite	2026-12-02 10:00:00	35.7914
3	integer_streaming		node-x		processors_lite	2026-12-02 10:00:00	28.6331
3	logic_streaming		node-x		processors_lite	2026-12-02 10:00:00	71.5828
\.


--
-- Data for Name: host_series; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.host_series (program, phase, cluster, host, partition, "position", heading, unit, latest_run_id, latest_run_time, latest_rate, earlier_median, earlier_runs, baseline_since, baseline_reason) FROM stdin;
processors_lite	float_streaming		node-a		1	Float Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	53.4821	53.5445	1	\N	\N
processors_lite	float_streaming		node-b		1	Float Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	53.6514	53.8886	1	\N	\N
processors_lite	float_streaming		node-c		1	Float Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	53.6382	35.7914	1	\N	\N
processors_lite	integer_streaming		node-a		2	Integer Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	42.7857	42.8356	1	\N	\N
processors_lite	integer_streaming		node-b		2	Integer Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	42.9211	43.1109	1	\N	\N
processors_lite	integer_streaming		node-c		2	Integer Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	42.9105	28.6331	1	\N	\N
processors_lite	logic_streaming		node-a		3	Logic Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	106.964	107.089	1	\N	\N
processors_lite	logic_streaming		node-b		3	Logic Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	107.303	107.777	1	\N	\N
processors_lite	logic_streaming		node-c		3	Logic Streaming.	Millions Executions/sec.	1	2026-12-01 09:00:00	107.276	71.5828	1	\N	\N
processors_lite	float_streaming		node-x		1	Float Streaming.	Millions Executions/sec.	3	2026-12-02 10:00:00	35.7914	\N	0	\N	\N
processors_lite	integer_streaming		node-x		2	Integer Streaming.	Millions Executions/sec.	3	2026-12-02 10:00:00	28.6331	\N	0	\N	\N
processors_lite	logic_streaming		node-x		3	Logic Streaming.	Millions Executions/sec.	3	2026-12-02 10:00:00	71.5828	\N	0	\N	\N
\.


--
-- Data for Name: phases; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.phases (run_id, phase, "position", heading, unit, overall_rate, overall_mb_per_sec, improvement, mean_rate, mean_unit, mean_mb_per_sec) FROM stdin;
1	effective_frequency	0	Effective Frequency.	Giga Executions/sec.	0.160772	\N	\N	0.0535905	Giga Executions/sec.	\N
1	float_streaming	1	Float Streaming.	Millions Executions/sec.	160.772	\N	2.99461	53.5905	Millions Executions/sec.	\N
1	integer_streaming	2	Integer Streaming.	Millions Executions/sec.	128.617	\N	2.99461	42.8724	Millions Executions/sec.	\N
1	logic_streaming	3	Logic Streaming.	Millions Executions/sec.	321.543	\N	2.99461	107.181	Millions Executions/sec.	\N
2	effective_frequency	0	Effective Frequency.	Giga Executions/sec.	0.143225	\N	\N	0.0477415	Giga Executions/sec.	\N
2	float_streaming	1	Float Streaming.	Millions Executions/sec.	143.225	\N	2.66776	47.7415	Millions Executions/sec.	\N
2	integer_streaming	2	Integer Streaming.	Millions Executions/sec.	114.58	\N	2.66776	38.1932	Millions Executions/sec.	\N
2	logic_streaming	3	Logic Streaming.	Millions Executions/sec.	286.449	\N	2.66776	95.483	Millions Executions/sec.	\N
3	effective_frequency	0	Effective Frequency.	Giga Executions/sec.	0.0357914	\N	\N	0.0357914	Giga Executions/sec.	\N
3	float_streaming	1	Float Streaming.	Millions Executions/sec.	35.7914	\N	0.666667	35.7914	Millions Executions/sec.	\N
3	integer_streaming	2	Integer Streaming.	Millions Executions/sec.	28.6331	\N	0.666667	28.6331	Millions Executions/sec.	\N
3	logic_streaming	3	Logic Streaming.	Millions Executions/sec.	71.5828	\N	0.666667	71.5828	Millions Executions/sec.	\N
\.


--
-- Data for Name: retired_hosts; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.retired_hosts (cluster, host, retired_at) FROM stdin;
\.


--
-- Data for Name: run_contents; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.run_contents (run_id, content) FROM stdin;
1	\\x56656c71756f72203a3a204f7276616e7469632042656e63686d61726b204d756c746950726f636573736f72204c69746520666f72204d616320436c757374657273206f6e207838362036346269742073797374656d20323032302e30342e32312e0a0a5468726561642873293a20340a0a456666656374697665204672657175656e63792e0a0a4f766572616c6c2c20456666656374697665204672657175656e6379207761733a20302e313630373732204769676120457865637574696f6e732f7365632e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a20302e30353335393035204769676120457865637574696f6e732f7365632e0a0a0a466c6f61742053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20322e3520536563732e200a4974207761733a2035332e36383731204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20322e353039353820536563732e200a5468726561643a3120406e6f64652d61204974207761733a2035332e34383231204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20322e353031363620536563732e200a5468726561643a3220406e6f64652d62204974207761733a2035332e36353134204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20322e353032323820536563732e200a5468726561643a3320406e6f64652d63204974207761733a2035332e36333832204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203136302e373732204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e39393436312074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2035332e35393035204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a496e74656765722053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20332e31323520536563732e200a4974207761733a2034322e39343937204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20332e313336393820536563732e200a5468726561643a3120406e6f64652d61204974207761733a2034322e37383537204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20332e313237303820536563732e200a5468726561643a3220406e6f64652d62204974207761733a2034322e39323131204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20332e313237383520536563732e200a5468726561643a3320406e6f64652d63204974207761733a2034322e39313035204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203132382e363137204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e39393436312074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2034322e38373234204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4c6f6769632053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20312e323520536563732e200a4974207761733a203130372e333734204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20312e323534373920536563732e200a5468726561643a3120406e6f64652d61204974207761733a203130362e393634204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20312e323530383320536563732e200a5468726561643a3220406e6f64652d62204974207761733a203130372e333033204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20312e323531313420536563732e200a5468726561643a3320406e6f64652d63204974207761733a203130372e323736204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203332312e353433204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e39393436312074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a203130372e313831204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a0a
2	\\x56656c71756f72203a3a204f7276616e7469632042656e63686d61726b204d756c746950726f636573736f72204c69746520666f72204d616320436c757374657273206f6e207838362036346269742073797374656d20323032302e30342e32312e0a0a5468726561642873293a20340a0a456666656374697665204672657175656e63792e0a0a4f766572616c6c2c20456666656374697665204672657175656e6379207761733a20302e313433323235204769676120457865637574696f6e732f7365632e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a20302e30343737343135204769676120457865637574696f6e732f7365632e0a0a0a466c6f61742053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20322e3520536563732e200a4974207761733a2035332e36383731204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20322e353036363620536563732e200a5468726561643a3120406e6f64652d61204974207761733a2035332e35343435204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20322e343930363520536563732e200a5468726561643a3220406e6f64652d62204974207761733a2035332e38383836204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20332e373520536563732e200a5468726561643a3320406e6f64652d63204974207761733a2033352e37393134204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203134332e323235204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e36363737362074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2034372e37343135204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a496e74656765722053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20332e31323520536563732e200a4974207761733a2034322e39343937204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20332e313333333220536563732e200a5468726561643a3120406e6f64652d61204974207761733a2034322e38333536204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20332e313133333120536563732e200a5468726561643a3220406e6f64652d62204974207761733a2034332e31313039204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20342e3638373520536563732e200a5468726561643a3320406e6f64652d63204974207761733a2032382e36333331204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203131342e3538204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e36363737362074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2033382e31393332204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4c6f6769632053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20312e323520536563732e200a4974207761733a203130372e333734204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d61205468652073797374656d207370656e743a20312e323533333320536563732e200a5468726561643a3120406e6f64652d61204974207761733a203130372e303839204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3220406e6f64652d62205468652073797374656d207370656e743a20312e323435333320536563732e200a5468726561643a3220406e6f64652d62204974207761733a203130372e373737204d696c6c696f6e7320457865637574696f6e732f7365632e0a5468726561643a3320406e6f64652d63205468652073797374656d207370656e743a20312e38373520536563732e200a5468726561643a3320406e6f64652d63204974207761733a2037312e35383238204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a203238362e343439204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20322e36363737362074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2039352e343833204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a0a
3	\\x56656c71756f72203a3a204f7276616e7469632042656e63686d61726b204d756c746950726f636573736f72204c69746520666f72204d616320436c757374657273206f6e207838362036346269742073797374656d20323032302e30342e32312e0a0a5468726561642873293a20320a0a456666656374697665204672657175656e63792e0a0a4f766572616c6c2c20456666656374697665204672657175656e6379207761733a20302e30333537393134204769676120457865637574696f6e732f7365632e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a20302e30333537393134204769676120457865637574696f6e732f7365632e0a0a0a466c6f61742053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20322e3520536563732e200a4974207761733a2035332e36383731204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d78205468652073797374656d207370656e743a20332e373520536563732e200a5468726561643a3120406e6f64652d78204974207761733a2033352e37393134204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a2033352e37393134204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20302e3636363636372074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2033352e37393134204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a496e74656765722053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20332e31323520536563732e200a4974207761733a2034322e39343937204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d78205468652073797374656d207370656e743a20342e3638373520536563732e200a5468726561643a3120406e6f64652d78204974207761733a2032382e36333331204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a2032382e36333331204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20302e3636363636372074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2032382e36333331204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4c6f6769632053747265616d696e672e0a466f72636520746f2062652073696e676c65207468726561642e0a5468652073797374656d207370656e743a20312e323520536563732e200a4974207761733a203130372e333734204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a4d756c74692d54687265616420456e61626c65643a0a5468726561643a3120406e6f64652d78205468652073797374656d207370656e743a20312e38373520536563732e200a5468726561643a3120406e6f64652d78204974207761733a2037312e35383238204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a4f766572616c6c2c204974207761733a2037312e35383238204d696c6c696f6e7320457865637574696f6e732f7365632e0a4d756c74692d54687265616420496d70726f76656d656e74733a20302e3636363636372074696d65732e0a0a416d6f6e6720616c6c206e6f6465732c207468652061766572616765207065722074687265616420207761733a2037312e35383238204d696c6c696f6e7320457865637574696f6e732f7365632e0a0a0a0a
\.


--
-- Data for Name: runs; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.runs (run_id, content_hash, source, program, stream, run_time, time_source, date_text, time_zone, coordinator_host, process_count, cluster, partition, cpu_model, ranks_per_node, job_id, attempt) FROM stdin;
1	-8982252393663688966	results_processors_lite_mac_clusters @ JST time Tue Dec  1 09:00:00 2026\n @ node-0.txt	processors_lite	result_file	2026-12-01 09:00:00	name	Tue Dec  1 09:00:00 2026	JST	node-0	4			\N	\N	\N	\N
2	-3484102754504277934	results_processors_lite_mac_clusters @ UTC time Tue Dec  1 03:00:00 2026\n @ node-0.txt	processors_lite	result_file	2026-12-01 03:00:00	name	Tue Dec  1 03:00:00 2026	UTC	node-0	4			\N	\N	\N	\N
3	1696068208326616943	results_processors_lite_mac_clusters @ CST time Wed Dec  2 10:00:00 2026\n @ node-0.txt	processors_lite	result_file	2026-12-02 10:00:00	name	Wed Dec  2 10:00:00 2026	CST	node-0	2			\N	\N	\N	\N
\.


--
-- Data for Name: timed_runs; Type: TABLE DATA; Schema: public; Owner: -
--

COPY public.timed_runs (run_id, phase, rank, host, seconds, rate, mb_per_sec) FROM stdin;
1	float_streaming	0	node-0	2.5	53.6871	\N
1	float_streaming	1	node-a	2.50958	53.4821	\N
1	float_streaming	2	node-b	2.50166	53.6514	\N
1	float_streaming	3	node-c	2.50228	53.6382	\N
1	integer_streaming	0	node-0	3.125	42.9497	\N
1	integer_streaming	1	node-a	3.13698	42.7857	\N
1	integer_streaming	2	node-b	3.12708	42.9211	\N
1	integer_streaming	3	node-c	3.12785	42.9105	\N
1	logic_streaming	0	node-0	1.25	107.374	\N
1	logic_streaming	1	node-a	1.25479	106.964	\N
1	logic_streaming	2	node-b	1.25083	107.303	\N
1	logic_streaming	3	node-c	1.25114	107.276	\N
2	float_streaming	0	node-0	2.5	53.6871	\N
2	float_streaming	1	node-a	2.50666	53.5445	\N
2	float_streaming	2	node-b	2.49065	53.8886	\N
2	float_streaming	3	node-c	3.75	35.7914	\N
2	integer_streaming	0	node-0	3.125	42.9497	\N
2	integer_streaming	1	node-a	3.13332	42.8356	\N
2	integer_streaming	2	node-b	3.11331	43.1109	\N
2	integer_streaming	3	node-c	4.6875	28.6331	\N
2	logic_streaming	0	node-0	1.25	107.374	\N
2	logic_streaming	1	node-a	1.25333	107.089	\N
2	logic_streaming	2	node-b	1.24533	107.777	\N
2	logic_streaming	3	node-c	1.875	71.5828	\N
3	float_streaming	0	node-0	2.5	53.6871	\N
3	float_streaming	1	node-x	3.75	35.7914	\N
3	integer_streaming	0	node-0	3.125	42.9497	\N
3	integer_streaming	1	node-x	4.6875	28.6331	\N
3	logic_streaming	0	node-0	1.25	107.374	\N
3	logic_streaming	1	node-x	1.875	71.5828	\N
\.


--
-- Name: runs_run_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.runs_run_id_seq', 3, true);


--
-- Name: baselines baselines_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.baselines
    ADD CONSTRAINT baselines_pkey PRIMARY KEY (scope, cluster, partition, host);


--
-- Name: host_aliases host_aliases_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.host_aliases
    ADD CONSTRAINT host_aliases_pkey PRIMARY KEY (cluster, old_host);


--
-- Name: host_rates host_rates_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.host_rates
    ADD CONSTRAINT host_rates_pkey PRIMARY KEY (run_id, phase, host);


--
-- Name: host_series host_series_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.host_series
    ADD CONSTRAINT host_series_pkey PRIMARY KEY (program, phase, cluster, host);


--
-- Name: phases phases_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.phases
    ADD CONSTRAINT phases_pkey PRIMARY KEY (run_id, phase);


--
-- Name: retired_hosts retired_hosts_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.retired_hosts
    ADD CONSTRAINT retired_hosts_pkey PRIMARY KEY (cluster, host);


--
-- Name: run_contents run_contents_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run_contents
    ADD CONSTRAINT run_contents_pkey PRIMARY KEY (run_id);


--
-- Name: runs runs_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.runs
    ADD CONSTRAINT runs_pkey PRIMARY KEY (run_id);


--
-- Name: timed_runs timed_runs_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.timed_runs
    ADD CONSTRAINT timed_runs_pkey PRIMARY KEY (run_id, phase, rank);


--
-- Name: host_rates_by_series; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX host_rates_by_series ON public.host_rates USING btree (program, phase, cluster, host, run_time, run_id, rate);


--
-- Name: host_rates_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX host_rates_by_time ON public.host_rates USING btree (program, phase, run_time, host, run_id, rate, cluster, partition);


--
-- Name: host_series_by_host; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX host_series_by_host ON public.host_series USING btree (host, cluster);


--
-- Name: runs_by_content; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX runs_by_content ON public.runs USING btree (content_hash);


--
-- Name: runs_by_job; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX runs_by_job ON public.runs USING btree (cluster, job_id, run_time);


--
-- Name: runs_by_record; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX runs_by_record ON public.runs USING btree (date_text, coordinator_host);


--
-- Name: runs_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX runs_by_time ON public.runs USING btree (run_time, run_id);


--
-- Name: timed_runs_by_host; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX timed_runs_by_host ON public.timed_runs USING btree (phase, host);


--
-- Name: host_rates host_rates_run_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.host_rates
    ADD CONSTRAINT host_rates_run_id_fkey FOREIGN KEY (run_id) REFERENCES public.runs(run_id) ON DELETE CASCADE;


--
-- Name: phases phases_run_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.phases
    ADD CONSTRAINT phases_run_id_fkey FOREIGN KEY (run_id) REFERENCES public.runs(run_id) ON DELETE CASCADE;


--
-- Name: run_contents run_contents_run_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run_contents
    ADD CONSTRAINT run_contents_run_id_fkey FOREIGN KEY (run_id) REFERENCES public.runs(run_id) ON DELETE CASCADE;


--
-- Name: timed_runs timed_runs_run_id_phase_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.timed_runs
    ADD CONSTRAINT timed_runs_run_id_phase_fkey FOREIGN KEY (run_id, phase) REFERENCES public.phases(run_id, phase) ON DELETE CASCADE;


--
-- PostgreSQL database dump complete
--


