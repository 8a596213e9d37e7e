-- The shared document store's table, of the embedded SQLite file's shape, and the index that
-- serves the incident log's queries by time. The application creates both when they are missing
-- and its role may; otherwise an administrator applies this file once to the database, as a
-- role that may create tables (psql "postgresql://admin@host/db" -f PostgresDocumentStore.sql).
CREATE TABLE IF NOT EXISTS documents (
    collection text NOT NULL,
    id text NOT NULL,
    data jsonb NOT NULL,
    PRIMARY KEY (collection, id)
);

-- The history and the stack-health score ask for one collection's documents newer than a time,
-- newest first: this index hands them over in that order and reads nothing older.
CREATE INDEX IF NOT EXISTS documents_by_timestamp ON documents
    (collection, (data -> 'timestamp' ->> '__timestamp__') COLLATE "C", id COLLATE "C");
