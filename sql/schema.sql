-- Tables the integration service reads and writes. Dialect 3; the database's
-- default character set is WIN1252 (the connection character set as well).
-- Statements end with ";" at the end of a line.

CREATE GENERATOR G_FILAINTEGOFFLINE;

CREATE TABLE FILAINTEGOFFLINE (
  ID            INTEGER NOT NULL PRIMARY KEY,
  ID_ORIGEM     INTEGER,
  CODEMPRESA    VARCHAR(10),
  MAQUINA       VARCHAR(20),
  ACAO          VARCHAR(20),
  STATUS        INTEGER DEFAULT 0 NOT NULL,
  TABELA        VARCHAR(60),
  SCRIPT        BLOB SUB_TYPE TEXT,
  DATA_INCLUSAO TIMESTAMP,
  DATA_EXECUCAO TIMESTAMP,
  MSG_ERRO      VARCHAR(4000)
);

-- The worker loads a pair's pending rows in ID order (FIRST 50 ... ORDER BY ID):
-- with ID as the last column the engine walks this index from the pair's
-- first pending row, instead of the primary key from the lowest ID.
CREATE INDEX IX_FILAINTEGOFFLINE_PENDENTE ON FILAINTEGOFFLINE (CODEMPRESA, MAQUINA, STATUS, ID);
-- Rows by status, and by execution time within a status: the queue monitor's
-- count of pending rows, the purge of synchronized rows and the operator's
-- view of the queue (--fila) read only the rows they need, not the history
-- of integrated rows.
CREATE INDEX IX_FILAINTEGOFFLINE_STATUS ON FILAINTEGOFFLINE (STATUS, DATA_EXECUCAO);

CREATE TABLE IGFMAQUINA (
  MAQUINA    VARCHAR(10) NOT NULL,
  MAQUINAECF VARCHAR(20) NOT NULL,
  PRIMARY KEY (MAQUINA, MAQUINAECF)
);

CREATE GENERATOR G_IntegErro;

CREATE TABLE IntegErro (
  CodEmpresa  VARCHAR(10),
  IdIntegErro INTEGER NOT NULL PRIMARY KEY,
  DataErro    TIMESTAMP,
  MsgErro     VARCHAR(4000),
  MaquinaECF  VARCHAR(20)
);

CREATE TABLE IntegMaquina (
  Ordem      INTEGER NOT NULL,
  Maquina    VARCHAR(10),
  Atualizou  CHAR(1),
  DataAtual  DATE,
  HoraAtual  VARCHAR(8),
  MaquinaECF VARCHAR(20)
);

CREATE TABLE MvIntegTemp (
  Ordem INTEGER NOT NULL
);

CREATE TABLE MvIntegGeral (
  Ordem           INTEGER NOT NULL PRIMARY KEY,
  IncIntegMaquina CHAR(1)
);

CREATE TABLE SANGRIA (
  CODSANGRIA VARCHAR(8) NOT NULL,
  USUARIO    VARCHAR(20) NOT NULL,
  VALOR      NUMERIC(15,2),
  DATA       TIMESTAMP,
  PRIMARY KEY (CODSANGRIA, USUARIO)
);

CREATE TABLE ESPELHOSANGRIA (
  CODSANGRIA VARCHAR(8) NOT NULL,
  USUARIO    VARCHAR(20) NOT NULL,
  VALOR      NUMERIC(15,2),
  DATA       TIMESTAMP,
  PRIMARY KEY (CODSANGRIA, USUARIO)
);
